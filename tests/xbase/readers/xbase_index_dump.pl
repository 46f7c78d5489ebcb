# Lists one tag of a compound index with the XBase::Index module: record numbers in key order.
# Arguments: index file, tag name, key type (C or N).
use strict;
use warnings;
use XBase::Index;

my $idx = XBase::Index->new($ARGV[0], tag => $ARGV[1], type => $ARGV[2]) or die XBase::Index->errstr;
$idx->prepare_select or die $idx->errstr;
while (my ($key, $recno) = $idx->fetch) {
    print "$recno\n";
}
