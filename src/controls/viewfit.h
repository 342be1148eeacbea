// Windows that open wide enough for what their lists say: a list's columns
// as wide as their captions and the texts of their rows, and the width a
// list needs to show all its columns side by side, by which a window grows
// when it opens, as far as its screen lets it (beyond that the list
// scrolls). Columns only ever grow here, so a width the user gave or a
// design width stays.
#pragma once

class QAbstractItemView;
class QHeaderView;
class QWidget;

// Every shown column of the view at least as wide as its caption and as the
// texts of its rows (those the view measures: the rows in sight and a
// thousand more at most), and at most as wide as its screen.
void widencolumnstotexts(QAbstractItemView* view, QHeaderView* header);
// The width the view needs to show every column without scrolling: the
// columns, the row header of a table, the frame and a vertical scroll bar.
int widthforcolumns(const QAbstractItemView* view, const QHeaderView* header);
// Widens window by as much as part lacks of width (after the window's layout
// has placed part); a window already wide enough keeps its size.
void growforwidth(QWidget* window, QWidget* part, int width);
