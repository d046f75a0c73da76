# An X server that goes away in the middle of every request: it listens on
# the first free display socket in DIR, counting down from 5899, answers each
# client's connection setup as a server with one screen would, and closes the
# connection as soon as the first request comes. Once it listens it writes
# its display (":N") to READY. The bind itself takes the number, so two runs
# at once never share one.
#   perl dying-x.pl DIR READY
use strict;
use warnings;
use Errno qw(EADDRINUSE);
use Socket;

my ($dir, $ready) = @ARGV;
socket(my $server, AF_UNIX, SOCK_STREAM, 0) or die "dying-x.pl: socket: $!\n";
my $number = 5899;
until (bind($server, pack_sockaddr_un("$dir/X$number"))) {
    die "dying-x.pl: $dir/X$number: $!\n" unless $! == EADDRINUSE && $number > 5000;
    $number--;
}
listen($server, 16) or die "dying-x.pl: listen: $!\n";
open(my $made, ">", "$ready.new") or die "dying-x.pl: $ready.new: $!\n";
print $made ":$number\n";
close($made);
rename("$ready.new", $ready) or die "dying-x.pl: $ready: $!\n";

# The setup reply (least significant byte first, as the client asks on
# this machine): release, resource ids, vendor, one pixmap format, one
# 320x240 screen of depth 24 with one TrueColor visual.
my $vendor = "test";
my $fixed = pack("VVVVvvCCCCCCCCx4", 0, 0x200000, 0x1FFFFF, 0, length $vendor, 65535, 1, 1, 0, 0, 32, 32, 8, 255);
my $format = pack("CCCx5", 24, 32, 32);
my $screen = pack("VVVVVvvvvvvVCCCC", 0x100, 0x20, 0xFFFFFF, 0, 0, 320, 240, 100, 75, 1, 1, 0x21, 0, 0, 24, 1);
my $depth = pack("CxvV", 24, 1, 0);
my $visual = pack("VCCvVVVx4", 0x21, 4, 8, 256, 0xFF0000, 0xFF00, 0xFF);
my $more = $fixed . $vendor . $format . $screen . $depth . $visual;
my $setup = pack("Cxvvv", 1, 11, 0, length($more) / 4) . $more;

while (accept(my $client, $server)) {
    # The client's setup: 12 bytes, then its authorization name and data.
    my $head = "";
    while (length $head < 12) { sysread($client, $head, 12 - length $head, length $head) or last; }
    next if length $head < 12;
    my (undef, undef, undef, $names, $data) = unpack("Cxvvvv", $head);
    my $skip = (($names + 3) & ~3) + (($data + 3) & ~3);
    my $rest;
    sysread($client, $rest, $skip) if $skip;
    syswrite($client, $setup);
    my $request;
    sysread($client, $request, 4096);
    close($client);
}
