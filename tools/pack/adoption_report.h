// The adoption figures for the maker: a table on the terminal (or
// tab-separated for a spreadsheet) and a chart, drawn by gnuplot from data
// files this writes.
#pragma once

#include <ostream>
#include <string>

#include "adoption_figures.h"

// The versions shown by name: the most installations over all days first;
// the rest are summed as "other".
struct ReportChoice {
  size_t versions = 12;
  bool tabSeparated = false;
};

// adoption_table.cpp
void PrintAdoptionTable(std::ostream& out, const AdoptionFigures& figures, const ReportChoice& choice);

// Draws the chart into path (PNG for a name ending in .png, SVG for .svg)
// with gnuplot; returns an empty string when done, else what went wrong.
std::string DrawAdoptionChart(const std::string& path, const AdoptionFigures& figures, const ReportChoice& choice);
