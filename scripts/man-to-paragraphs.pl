#!/usr/bin/perl
# Prints the running-text paragraphs of man pages (roff sources, gzipped or
# not), one a line: text lines and the words of font macros, without
# headings, option tags of .TP and unfilled blocks (examples, synopses).
#   man-to-paragraphs.pl PAGE...
use strict;
use warnings;
use utf8;
binmode STDOUT, ':encoding(UTF-8)';

my %glyph = (aq => "'", em => '—', en => '–', lq => '“', rq => '”', dq => '"', oq => '‘', cq => '’',
             bu => '•', hy => '-', co => '©', rg => '®', 'Fo' => '«', 'Fc' => '»', ua => '↑', da => '↓');

sub clean {
    my ($text) = @_;
    $text =~ s/\\f(\[[^\]]*\]|\(..|.)//g;       # font changes
    $text =~ s/\\\*(\[[^\]]*\]|\(..|.)//g;      # strings
    $text =~ s/\\\((..)/exists $glyph{$1} ? $glyph{$1} : ''/ge;
    $text =~ s/\\\[([^\]]*)\]/exists $glyph{$1} ? $glyph{$1} : ''/ge;
    $text =~ s/\\s[-+]?\d//g;
    $text =~ s/\\[-]/-/g;
    $text =~ s/\\e/\\/g;
    $text =~ s/\\[&|^%:c]//g;
    $text =~ s/\\ / /g;
    $text =~ s/\\.//g;
    return $text;
}

for my $page (@ARGV) {
    my $in;
    if ($page =~ /\.gz$/) { open($in, '-|', 'gzip', '-dc', $page) or next; }
    else { open($in, '<', $page) or next; }
    binmode $in, ':encoding(UTF-8)';
    my @paragraph;
    my $unfilled = 0;
    my $skip_next = 0;
    my $flush = sub {
        my $text = join(' ', @paragraph);
        @paragraph = ();
        $text =~ s/\s+/ /g;
        $text =~ s/^ | $//g;
        print "$text\n" if $text ne '';
    };
    while (my $line = <$in>) {
        chomp $line;
        next if $line =~ /^\.\\"|^'\\"|^\\"/;
        if ($line =~ /^[.'](\S+)\s*(.*)$/) {
            my ($macro, $args) = ($1, $2);
            if ($macro =~ /^(nf|EX)$/) { $flush->(); $unfilled = 1; next; }
            if ($macro =~ /^(fi|EE)$/) { $unfilled = 0; next; }
            next if $unfilled;
            if ($macro =~ /^(B|I|SM|SB)$/) {
                if ($skip_next) { $skip_next = 0; next; }
                $args =~ s/"//g;
                push @paragraph, clean($args);
                next;
            }
            if ($macro =~ /^(BR|RB|IR|RI|BI|IB)$/) {
                if ($skip_next) { $skip_next = 0; next; }
                my @parts = ($args =~ /"([^"]*)"|(\S+)/g);
                push @paragraph, clean(join('', grep { defined } @parts));
                next;
            }
            $flush->();
            $skip_next = ($macro =~ /^(TP|TQ)$/) ? 1 : 0;
            next;
        }
        next if $unfilled;
        if ($line =~ /^\s*$/) { $flush->(); next; }
        if ($skip_next) { $skip_next = 0; next; }
        push @paragraph, clean($line);
    }
    $flush->();
    close $in;
}
