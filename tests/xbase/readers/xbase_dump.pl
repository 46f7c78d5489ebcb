# Dumps a table with the XBase module: fields, then every record with its deleted flag.
use strict;
use warnings;
use XBase;

my $t = XBase->new($ARGV[0]) or die XBase->errstr;
my @names = $t->field_names;
my @types = $t->field_types;
my @lens = $t->field_lengths;
my @decs = $t->field_decimals;
for my $i (0 .. $#names) {
    print "FIELD $names[$i] $types[$i] $lens[$i] $decs[$i]\n";
}
print "COUNT ", $t->last_record + 1, "\n";
for my $n (0 .. $t->last_record) {
    my ($del, @v) = $t->get_record($n);
    my @out;
    for my $i (0 .. $#v) {
        my $x = $v[$i];
        if (!defined $x) { push @out, "undef"; next; }
        if ($types[$i] eq 'N') { $x = sprintf("%.*f", $decs[$i], $x); }
        push @out, $x;
    }
    print(($del ? "DELETED " : "LIVE "), join("|", @out), "\n");
}
$t->close;
