// Turns the core's dialog filter text ("Caption (*.a;*.b)|*.a;*.b|...") into
// the name filters of a QFileDialog ("Caption (*.a *.A *.b *.B);;..."). Linux
// file names are case-sensitive, so every pattern is given in lower and upper
// case; "*.*" becomes "*", which Qt matches against any name.
#pragma once

#include <QString>
#include <QStringList>

#include <string_view>

// One Qt name filter per caption/mask pair of the core's filter text.
QStringList qtnamefilters(std::string_view filter);
// The same joined by ";;", as QFileDialog::getOpenFileName takes it.
QString qtfilterstring(std::string_view filter);
// The Qt name filter of a 1-based entry index; empty when there is none.
QString qtselectedfilter(std::string_view filter, int filterindex);
