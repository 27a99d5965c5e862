#!/usr/bin/perl
# A webhook receiver for scripts, on 127.0.0.1: takes a body the way Slack's incoming
# webhooks do (a POST of a JSON object with a "text" or "blocks", as application/json) and
# answers as Slack does, 200 "ok" or 400 with Slack's error code. It writes the port it
# listens on to PORT-FILE, then answers COUNT requests and writes each accepted body's
# "text" to standard output, one line each, as JSON writes it without its quotes (a line
# feed as \n); it gives up, with status 1, after SECONDS in all. The receiver of the C++
# tests is tests/support/slack_receiver.cc; this one serves scripts that run an installed
# hookcast, where nothing of the test build is (scripts/release-set).
#
#   slack_receiver.pl PORT-FILE COUNT SECONDS
use strict;
use warnings;
use IO::Socket::INET;
use JSON::PP;

my ($port_file, $count, $seconds) = @ARGV;
die "usage: slack_receiver.pl PORT-FILE COUNT SECONDS\n"
  unless defined $seconds && $count =~ /^[0-9]+$/ && $seconds =~ /^[0-9]+$/;

$SIG{ALRM} = sub { print STDERR "slack_receiver.pl: no more requests after $seconds s\n"; exit 1 };
alarm $seconds;

my $server = IO::Socket::INET->new(LocalAddr => '127.0.0.1', LocalPort => 0, Proto => 'tcp',
  Listen => 5, ReuseAddr => 1) or die "slack_receiver.pl: listening: $!\n";
open(my $out, '>', "$port_file.part") or die "slack_receiver.pl: $port_file: $!\n";
print $out $server->sockport(), "\n";
close $out;
rename "$port_file.part", $port_file or die "slack_receiver.pl: $port_file: $!\n";
$| = 1;

# Slack's answer to a body: its status and text.
sub answer {
  my ($type, $body) = @_;
  return (400, 'invalid_payload') unless defined $type && $type =~ m{^application/json\b}i;
  my $json = eval { JSON::PP->new->utf8->decode($body) };
  return (400, 'invalid_payload') unless ref $json eq 'HASH';
  my $text = $json->{text};
  return (400, 'no_text') unless (defined $text && !ref $text && $text =~ /\S/) ||
    ref $json->{blocks} eq 'ARRAY';
  $text = '' unless defined $text && !ref $text;
  print JSON::PP->new->utf8->encode([$text]) =~ s/^\["|"\]$//gr, "\n";
  return (200, 'ok');
}

for (1 .. $count) {
  my $client = $server->accept() or die "slack_receiver.pl: accept: $!\n";
  my $line = <$client>;
  my ($method, $target) = defined $line ? split(' ', $line) : ('', '');
  my %headers;
  while (my $header = <$client>) {
    last if $header =~ /^\r?\n$/;
    $headers{lc $1} = $2 if $header =~ /^([^:]+):\s*(.*?)\r?\n$/;
  }
  my $length = $headers{'content-length'} // 0;
  my $body = '';
  while ($length =~ /^[0-9]+$/ && length($body) < $length) {
    my $got = read($client, $body, $length - length($body), length($body));
    last unless $got;
  }
  my ($status, $text) = $method eq 'POST' ? answer($headers{'content-type'}, $body) :
    (405, 'invalid_method');
  my $reason = {200 => 'OK', 400 => 'Bad Request', 405 => 'Method Not Allowed'}->{$status};
  print $client "HTTP/1.1 $status $reason\r\nContent-Type: text/plain\r\n",
    'Content-Length: ', length($text), "\r\nConnection: close\r\n\r\n$text";
  close $client;
}
exit 0;
