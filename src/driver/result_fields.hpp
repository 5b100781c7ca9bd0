// The scalar results of a completed run, each defined once: its key, the
// label and unit a display shows, what it means, and how it is read from a
// run.  The Python package (Run's attributes, core2d.result_fields(), the
// study tables' columns, the notebook display), the page's result object and
// final table all take them from here, in this order.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "driver/memory_run.hpp"
#include "records/layout.hpp"

namespace core2d {

// How a front end holds the figure: a double, a whole number (exact in a
// double up to 2^53) or true/false (1 or 0).
enum class FigureKind { real, count, flag };

// Where the figure comes from: the iteration's own counts, the final block of
// core.out, the Jacobi records (only for a method that reports them), the
// core map, or the neutron balance of the final flux (no record prints it).
enum class FigureGroup { iteration, final_block, jacobi, core_map, balance };

// How core.out prints the figure: 'F' (fixed, `decimals` after the point),
// 'E' (scientific, `decimals` after the point of the mantissa), 'I' (whole
// number), or 0 when no record of core.out prints it.
struct FigureFormat {
  char notation = 0;
  int decimals = 0;
  // Where the figure's field stands in its line of core.out: the first
  // column (from 0) and the width; both 0 when no record prints it.
  int column = 0;
  int width = 0;
};

struct ResultField {
  std::string_view key;      // Run attribute and table column: "average_flux"
  std::string_view label;    // for a display: "Average flux"
  std::string_view unit;     // "n/(cm2.s)", or "" for a pure number
  std::string_view meaning;  // one line: what the figure is
  FigureKind kind;
  FigureGroup group;
  // The record of core.out that prints the figure (its last number field), or
  // null.
  const Layout* printed;
  // The figure of a completed run; none where the run has no such figure (the
  // Jacobi figures of another method).
  std::optional<double> (*value)(const MemoryRun&);

  FigureFormat format() const;
};

// Every scalar result, in the order a table or a display shows them.
std::span<const ResultField> result_fields();

// The field of that key, or null.
const ResultField* find_result_field(std::string_view key);

// An array a completed run leaves: the node maps and coordinates, and the
// columns of the outer iterations' history.
struct ArrayField {
  std::string_view key;      // Run attribute or history column: "flux"
  std::string_view label;    // short, for an axis or a colour bar: "Flux"
  std::string_view unit;     // "n/(cm2.s)", or "" for a pure number
  std::string_view meaning;  // one line: what the array holds
};

// The node maps and coordinates of a run: flux, material_class, x, y.
std::span<const ArrayField> node_arrays();

// The columns of the history, one row per outer iteration: iext, keff,
// dkeff, sweeps, capped, errmax.
std::span<const ArrayField> history_columns();

std::string_view kind_name(FigureKind k);    // "real", "count", "flag"
std::string_view group_name(FigureGroup g);  // "iteration", "final-block", "jacobi", "core-map", "balance"

}  // namespace core2d
