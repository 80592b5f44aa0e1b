# Loaded by Pd's GUI from a folder on its search path (-path) when
# tests/pd/test_layout.py starts Pd. Once the expected number of patch
# windows is open and their drawing has settled, writes every canvas item
# (window, type, tags, bounding box, coordinates, text) to the file named in
# ORBALIB_LAYOUT_OUT, one item a line, fields separated by tabs, each window
# first as an item of type window (its size, its title), and quits Pd.
if {[info exists ::env(ORBALIB_LAYOUT_OUT)]} {
    namespace eval ::orbalib_layout {
        variable last -1
        variable steady 0
    }

    proc ::orbalib_layout::canvases {} {
        set found {}
        foreach w [winfo children .] {
            if {[string match ".x*" $w] && [winfo exists $w.c] && [winfo ismapped $w]} {
                lappend found $w.c
            }
        }
        return $found
    }

    proc ::orbalib_layout::flat {s} {
        return [string map [list "\t" " " "\n" "\\n" "\r" " "] $s]
    }

    proc ::orbalib_layout::dump {} {
        set out [open $::env(ORBALIB_LAYOUT_OUT) w]
        fconfigure $out -encoding utf-8
        foreach c [::orbalib_layout::canvases] {
            # The window itself: its size and its title (which names a subpatch).
            set size [list 0 0 [winfo width $c] [winfo height $c]]
            puts $out [join [list $c window window $size "" \
                [::orbalib_layout::flat [wm title [winfo toplevel $c]]]] "\t"]
            foreach id [$c find all] {
                set bb [$c bbox $id]
                if {$bb eq ""} continue
                set text ""
                if {[$c type $id] eq "text"} {set text [$c itemcget $id -text]}
                puts $out [join [list $c [$c type $id] [$c gettags $id] $bb [$c coords $id] \
                    [::orbalib_layout::flat $text]] "\t"]
            }
        }
        close $out
    }

    # Every 200 ms: how many items the expected windows hold; three equal
    # counts in a row and the drawing is taken as done.
    proc ::orbalib_layout::poll {} {
        variable last
        variable steady
        set wanted [expr {[info exists ::env(ORBALIB_LAYOUT_WINDOWS)] ? $::env(ORBALIB_LAYOUT_WINDOWS) : 1}]
        set cs [::orbalib_layout::canvases]
        set count 0
        foreach c $cs {incr count [llength [$c find all]]}
        if {[llength $cs] >= $wanted && $count > 0 && $count == $last} {
            incr steady
        } else {
            set steady 0
        }
        set last $count
        if {$steady >= 3} {
            ::orbalib_layout::dump
            pdsend "pd quit"
            return
        }
        after 200 ::orbalib_layout::poll
    }

    after 500 ::orbalib_layout::poll
}
