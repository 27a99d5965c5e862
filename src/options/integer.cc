#include "options/integer.h"
