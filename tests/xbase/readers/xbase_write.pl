# Writes a small table with the XBase module.
use strict;
use warnings;
use XBase;

unlink $ARGV[0];
my $t = XBase->create(name => $ARGV[0],
    field_names => ['NOME', 'VALOR', 'DATA', 'QTD'],
    field_types => ['C', 'N', 'D', 'N'],
    field_lengths => [20, 10, 8, 4],
    field_decimals => [0, 2, 0, 0]) or die XBase->errstr;
$t->set_record(0, "A\xe7\xe3o", 12.5, '20240131', 7);
$t->set_record(1, 'Beta', -3.25, '20231201', 0);
$t->set_record(2, 'apagado', 1, '20240229', 1);
$t->set_record(3, 'Zeta', 1000000.01, '19990505', 9999);
$t->delete_record(2);
$t->close;
