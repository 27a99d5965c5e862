#include "text/quote.h"
