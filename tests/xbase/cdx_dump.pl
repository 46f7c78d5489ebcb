#!/usr/bin/perl
# Lists the tags of a compound index and every key of the tags named on the command line,
# as read by XBase::Index. Arguments: index file, then NAME=TYPE per tag (TYPE C or N).
# Output: "TAGS name..." then per tag "TAG name" and one line per key:
# character keys as hex of the key (trailing blanks removed by the reader), numeric keys
# as the number with four decimals, each followed by the record number.
use strict;
use warnings;
use XBase::Index;

my ($file, @specs) = @ARGV;
my $top = XBase::Index->new($file, type => 'C')
    or die "open: " . XBase::Index->errstr;
print "TAGS ", join(' ', $top->tags), "\n";
for my $spec (@specs) {
    my ($name, $type) = split /=/, $spec;
    my $idx = XBase::Index->new($file, tag => $name, type => $type)
        or die "tag $name: " . XBase::Index->errstr;
    print "TAG $name\n";
    $idx->prepare_select;
    while (my ($key, $recno) = $idx->fetch) {
        if ($type eq 'N') {
            printf "%.4f %d\n", $key, $recno;
        } else {
            print unpack('H*', $key), " $recno\n";
        }
    }
}
