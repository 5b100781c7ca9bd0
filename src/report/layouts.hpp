// Every output record of the program, declared once, in the layout notation.
#pragma once

#include <string_view>

#include "records/layout.hpp"

namespace core2d::layouts {

// The console question, a free-form text record: one blank, then the text as
// it stands (which itself begins with a blank).
inline constexpr Layout QUESTION = layout(R"#(1X " Video printing ? (1=yes; 0=no) ")#");

// Inner iterations: items ITIN, ERRMAX.  The record is one blank and the
// method's word (MethodUnit::progress_word: Jacobi, GS, SOR, LOR), then this:
//   " Jacobi Internal Iteration n. " I6 " Max. Error = " E14.7
inline constexpr Layout INNER_PROGRESS = layout(R"#(" Internal Iteration n. " I6 " Max. Error = " E14.7)#");
// An inner solve that reached its cap; no items.
inline constexpr Layout CONVERGENCE_WARNING = layout(R"#(/ 1X "<<<<< Warning: Convergence Problems >>>>>")#");

// Outer iterations: items IEXT, KEFF.
inline constexpr Layout OUTER_PROGRESS = layout(R"#(/ 1X " External Iteration n. " I5 " Keff = " F12.9)#");
// After a Jacobi run: SPRAD, then OMEOPT.
inline constexpr Layout SPECTRAL_RADIUS = layout(R"#(/ 1X " Jacobi matrix spectral radius = " F12.9)#");
inline constexpr Layout OPTIMAL_PARAMETER = layout(R"#(1X " Optimal Overrelaxation Parameter = " F12.9)#");

// The final block.
inline constexpr Layout FINAL_ITERATION = layout(R"#(/ 1X " External Iteration number = " I5 " Keff = " F12.9)#");
inline constexpr Layout REACTIVITY = layout(R"#(/ 1X " Reactivity = " F12.9)#");
inline constexpr Layout POWER = layout(R"#(1X " Total Thermal Power = " 1P E14.7 " W ")#");
inline constexpr Layout FLUX = layout(R"#(1X " Average Flux = " 1P E14.7 " n/(cm2.s)")#");
inline constexpr Layout PEAKING = layout(R"#(1X " Radial Peaking Factor = " F12.9)#");
inline constexpr Layout TIME = layout(R"#(/ 1X " Processing time = " F7.2 " s ")#");

// One record per node: X, Y and CLASS in core.pla; X, Y and PHI in core.txt.
inline constexpr Layout NODE_MAP = layout(R"#(3(1X E14.7))#");
inline constexpr Layout NODE_FLUX = layout(R"#(3(1X E14.7))#");

// The bytes of one inner progress record of the method that `word` names,
// its record end included; 0 for an empty word.
int inner_progress_bytes(std::string_view word);

}  // namespace core2d::layouts
