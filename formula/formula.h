#pragma once
// The formula language: the one header for users of the library.
//
// A transformation formula is a postfix text of one-letter codes over the
// untransformed variables: "\n\M" loads variable n (X(1)..X(n), then Y),
// "/c/" is the constant of the code after it, B C D E F G H I are the
// one-operand codes (W*c, W-c, 1/W, W^c, e^W, e^-W, ln W, c^W), and
// "left J right op" a two-operand group with op K (-), L (^), N (/) or
// P (*). The prediction module evaluates it forward and solves the
// dependent variable's formula for Y.
//
// What the library offers, each in its header:
// - double_reading.h: the formula read in double precision, forward and
//   solved for Y, a value or the reason there is none (DoubleFormula,
//   evaluate_double, solve_double). For statistics and comparisons
//   computed beside the modules.
// - compiled_formula.h: the module's single-precision evaluator, compiled
//   once and replayed per case (CompiledFormula, CompiledFormulas), bit for
//   bit the reduction's result.
// - evaluator.h: the reduction itself, the reference meaning of the
//   single-precision chain, with the module data it works on
//   (FormulaState, evaluate_term, linear_predictor, invert_dependent,
//   evaluate_formula, solve_formula, solvable_shape, check_dependent).
// - expression.h: plain expressions ("ln(CELLS) - 2*HOURS^2") compiled to
//   the notation (compile_expression).
// - notation.h: the reading of references and constants (read_arguments).
// - raw_equation.h: a fitted equation written in the untransformed
//   variables ("CELLS = 17.71 * exp(0.4190 * HOURS)"; raw_equation).
//
// Inside, by job: formula_steps.h (the arithmetic of each code in single
// precision), dependent_check.cpp (the shape the inversion solves),
// program.h with program_compiler.cpp, fast_form.cpp, replay.h/.cpp and
// fast_replay.h (the compiled form), double_program.h with double_parse.cpp
// and double_reading.cpp (the double reading), expression_parts.h with
// expression*.cpp (the expression compiler). Nothing here includes a
// module, the main program or the console.

#include "formula/compiled_formula.h"
#include "formula/double_reading.h"
#include "formula/evaluator.h"
#include "formula/expression.h"
#include "formula/notation.h"
#include "formula/raw_equation.h"
