# The Linux console's virtual terminals, for gpm.sh (perl: it is there on
# every Debian system, and speaks ioctl).
#   vt.pl check          0 when the console in front shows text and switches by itself
#   vt.pl free           a VT no one has open
#   vt.pl active         the VT in front
#   vt.pl activate N     N in front (waits until it is)
#   vt.pl release N      N given back to the kernel, once no one has it open
#   vt.pl size N         "ROWS COLUMNS" of VT N
#   vt.pl type N TEXT    TEXT as if typed on VT N's keyboard
#   vt.pl screen N       VT N's text, one line per row
#   vt.pl pointer N ROW  the column of the drawn pointer in ROW of VT N, or 0
#   vt.pl reporting      the console in front's mouse reporting mode (0: off)
#   vt.pl repeat         the console keyboard's "DELAY PERIOD"
use strict;
use warnings;

use constant {
    KDGETMODE => 0x4B3B, KDKBDREP => 0x4B52, TIOCSTI => 0x5412, TIOCLINUX => 0x541C,
    VT_OPENQRY => 0x5600, VT_GETMODE => 0x5601, VT_GETSTATE => 0x5603, VT_ACTIVATE => 0x5606,
    VT_WAITACTIVE => 0x5607, VT_DISALLOCATE => 0x5608,
};
# The drawn pointer's colours: dark grey on brown.
use constant POINTER => 0x68;

my ($command, @arguments) = @ARGV;

sub console {
    open(my $c, "+<", "/dev/tty0") or die "vt.pl: /dev/tty0: $!\n";
    return $c;
}
sub vcsa {
    my ($vt) = @_;
    open(my $f, "<:raw", "/dev/vcsa$vt") or die "vt.pl: /dev/vcsa$vt: $!\n";
    local $/;
    my $data = <$f>;
    my ($rows, $columns) = unpack("CC", $data);
    return ($rows, $columns, substr($data, 4));
}

if ($command eq "check") {
    my $c = console();
    my $mode = pack("L", 9);
    ioctl($c, KDGETMODE, $mode) or exit 1;
    exit 1 if unpack("L", $mode) != 0;   # graphics: an X server in front
    my $switching = pack("ccsss", 9, 0, 0, 0, 0);
    ioctl($c, VT_GETMODE, $switching) or exit 1;
    exit(unpack("c", $switching) == 0 ? 0 : 1);   # a process that decides the switches
} elsif ($command eq "free") {
    my $n = pack("l", -1);
    ioctl(console(), VT_OPENQRY, $n) or die "vt.pl: no free VT: $!\n";
    print unpack("l", $n), "\n";
} elsif ($command eq "active") {
    my $state = pack("SSS", 0, 0, 0);
    ioctl(console(), VT_GETSTATE, $state) or die "vt.pl: VT_GETSTATE: $!\n";
    print((unpack("SSS", $state))[0], "\n");
} elsif ($command eq "activate") {
    my $c = console();
    ioctl($c, VT_ACTIVATE, $arguments[0] + 0) or die "vt.pl: VT_ACTIVATE: $!\n";
    ioctl($c, VT_WAITACTIVE, $arguments[0] + 0) or die "vt.pl: VT_WAITACTIVE: $!\n";
} elsif ($command eq "release") {
    ioctl(console(), VT_DISALLOCATE, $arguments[0] + 0) or exit 1;
} elsif ($command eq "size") {
    my ($rows, $columns) = vcsa($arguments[0]);
    print "$rows $columns\n";
} elsif ($command eq "type") {
    open(my $t, "+<", "/dev/tty$arguments[0]") or die "vt.pl: /dev/tty$arguments[0]: $!\n";
    for my $key (split //, $arguments[1]) { ioctl($t, TIOCSTI, $key) or die "vt.pl: TIOCSTI: $!\n"; }
} elsif ($command eq "screen") {
    my ($rows, $columns, $cells) = vcsa($arguments[0]);
    for my $row (0 .. $rows - 1) {
        my $line = join("", map { chr(unpack("C", substr($cells, ($row * $columns + $_) * 2, 1))) } 0 .. $columns - 1);
        print "$line\n";
    }
} elsif ($command eq "pointer") {
    my ($rows, $columns, $cells) = vcsa($arguments[0]);
    my $row = $arguments[1] - 1;
    my $found = 0;
    for my $column (0 .. $columns - 1) {
        if (unpack("C", substr($cells, ($row * $columns + $column) * 2 + 1, 1)) == POINTER) { $found = $column + 1; last; }
    }
    print "$found\n";
} elsif ($command eq "reporting") {
    my $request = pack("C", 7);
    ioctl(console(), TIOCLINUX, $request) or die "vt.pl: TIOCLINUX: $!\n";
    print unpack("C", $request), "\n";
} elsif ($command eq "repeat") {
    my $repeat = pack("ii", 0, 0);   # zeros: read only
    ioctl(console(), KDKBDREP, $repeat) or die "vt.pl: KDKBDREP: $!\n";
    print join(" ", unpack("ii", $repeat)), "\n";
} else {
    die "vt.pl: unknown command $command\n";
}
