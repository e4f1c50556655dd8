#!/usr/bin/perl
# A loopback update service that misbehaves on purpose, for the crash
# reporter's end-to-end cases. Perl, because perl-base is part of every Debian.
#
#   stub_service.pl MODE PORT_FILE LOG_FILE
#
# MODE 500: every request gets "500 Internal Server Error".
# MODE download500: the query names a newer file on this service, whose
#   download then gets "500 Internal Server Error".
# MODE silent: requests are read and never answered.
# MODE downloadstall: the query names a newer file on this service, whose
#   download then sends its headers and a first few bytes, and nothing more.
# Writes the chosen port to PORT_FILE once it listens and logs each request line.
use strict;
use warnings;
use IO::Socket::INET;
use IO::Handle;

my ($mode, $port_file, $log_file) = @ARGV;
die "usage: $0 500|download500|downloadstall|silent PORT_FILE LOG_FILE\n"
  unless defined $log_file && $mode =~ /^(500|download500|downloadstall|silent)$/;

my $server = IO::Socket::INET->new(LocalAddr => '127.0.0.1', LocalPort => 0, Listen => 16, ReuseAddr => 1)
  or die "cannot listen: $!\n";
open(my $log, '>>', $log_file) or die "cannot open $log_file: $!\n";
$log->autoflush(1);
open(my $pf, '>', "$port_file.tmp") or die "cannot write $port_file: $!\n";
print $pf $server->sockport(), "\n";
close($pf);
rename("$port_file.tmp", $port_file) or die "cannot rename: $!\n";

my @held;
while (my $client = $server->accept()) {
  my $line = <$client>;
  next unless defined $line;
  $line =~ s/\r?\n$//;
  print $log "$line\n";
  while (my $header = <$client>) {
    last if $header =~ /^\r?\n$/;
  }
  if ($mode =~ /^download/ && $line =~ m{^GET /downloads/getfile\.aspx}) {
    my $body = 'http://127.0.0.1:' . $server->sockport() . '/files/dolvin-firmware-1.0.bin';
    print $client "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " . length($body) .
      "\r\nConnection: close\r\n\r\n$body";
    close($client);
  } elsif ($mode eq 'downloadstall') {
    print $client "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: 1048576\r\n\r\n" .
      ('x' x 1024);
    $client->flush();
    push @held, $client;
  } elsif ($mode ne 'silent') {
    print $client "HTTP/1.1 500 Internal Server Error\r\nContent-Type: text/plain\r\nContent-Length: 12\r\nConnection: close\r\n\r\nServer error";
    close($client);
  } else {
    push @held, $client;    # never answered, never closed
  }
}
