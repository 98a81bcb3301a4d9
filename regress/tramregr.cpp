#include "regress/tramregr.h"

#include <cstdint>
#include <vector>

#include "common/console.h"
#include "common/dialog.h"
#include "common/protocol.h"
#include "regress/equation_lines.h"
#include "regress/least_squares.h"

namespace tram {

namespace {

// Long texts are laid out for the 40-column screen: runs of blanks push the
// next word to the start of the next line.
const char* const kInterceptQuestion = "DO YOU WANT A ZERO OR NON-ZERO INTERCEPT(Z/N) ?";
const char* const kContinueQuestion = "DO YOU WISH TO CONTINUE ? (Y/N)";
const char* const kZeroPivot =
    "BECAUSE OF A ZERO PIVOT, THIS SET OF    EQUATIONS CANNOT BE SOLVED BY THE GAUSS-"
    "JORDAN METHOD. CHECK YOUR DATA AND BE   SURE IT IS NOT ALL PROPORTIONAL.";
const char* const kPoorFitWithIntercept =
    "THE DATA YOU ENTERED DOES NOT ALLOW A   GOOD SOLUTION USING A LEAST-SQUARES FIT."
    "A WIDER RANGE OF DATA OR REQUIRING A    ZERO INTERCEPT WILL PROBABLY ELIMINATE  "
    "THE DIFFICULTY.";
const char* const kPoorFitZeroIntercept =
    "THE DATA YOU ENTERED DOES NOT ALLOW A   GOOD SOLUTION USING A LEAST-SQUARES FIT."
    "A WIDER RANGE OF DATA OR REQUIRING A    NON-ZERO INTERCEPT WILL PROBABLY ELIMIN-"
    "ATE THE DIFFICULTY.";
// Fits with nothing to form or solve: without them the mean would divide
// by zero, or a "solution" without a single term would pass for a good fit.
const char* const kNoPoints =
    "THERE ARE NO DATA POINTS, SO NO EQUATION"
    "CAN BE FITTED. CHECK YOUR DATA.";
const char* const kNoTermsZeroIntercept =
    "A ZERO INTERCEPT LEAVES NOTHING TO SOLVE"
    "FOR: THERE IS NO INDEPENDENT VARIABLE.  "
    "CHOOSE A NON-ZERO INTERCEPT OR CHECK    "
    "YOUR DATA.";
const char* const kNoVariables =
    "THERE ARE NO VARIABLES, SO NO EQUATION  "
    "CAN BE FITTED. CHECK YOUR DATA.";

class Regression {
 public:
  explicit Regression(Machine& machine)
      : console_(machine.console), block_(machine.block), drives_(machine.drives) {}

  std::string run() {
    load_labels();
    console_.standard_setup();
    block_.continue_at = kContinueAtStart;
    for (int i = 1; i <= block_.point_count; ++i)
      block_.fitted(i) = 0.0f;

    console_.print_line();
    console_.print_line({std::string(" EQUATION SOLUTION:")});
    console_.locate(11);
    const bool zero_intercept = ask_intercept();

    // The main program counts the terms; a fit through the origin has one
    // fewer, whatever becomes of it.
    if (zero_intercept) block_.term_count = static_cast<std::int16_t>(block_.term_count - 1);
    const FitResult fit = fit_least_squares(
        {block_.transformed_data, block_.point_count, block_.variable_count, zero_intercept});
    console_.clear_screen();

    switch (fit.status) {
      case FitStatus::kZeroPivot:
        return unsolvable(kZeroPivot);
      case FitStatus::kNoPoints:
        return unsolvable(kNoPoints);
      case FitStatus::kNoTerms:
        return unsolvable(zero_intercept ? kNoTermsZeroIntercept : kNoVariables);
      case FitStatus::kSolved:
      case FitStatus::kRAboveOne:
        break;
    }

    store_fit(fit, block_);
    show_solution(fit, zero_intercept);

    console_.print_line();
    if (fit.status == FitStatus::kRAboveOne) {
      set_colour(console_, kRed);
      console_.print_line(
          {std::string(zero_intercept ? kPoorFitZeroIntercept : kPoorFitWithIntercept)});
      return continue_question();
    }
    console_.print_line({std::string("CORRELATION COEFFICIENT (R) = "), block_.correlation_r});
    console_.print_line();
    block_.return_code = kReturnSolved;
    return kMainProgram;
  }

 private:
  // Labels of columns 1..NV (records 21..20+NV); entry 0 stays empty.
  void load_labels() {
    labels_ = tram::load_labels(drives_, block_.drive_letter, block_.variable_count);
  }

  // True for a fit through the origin. The answer is kept as typed, except
  // that "z" becomes "Z" (the other modules look for "Z" only).
  bool ask_intercept() {
    const Key key = ask_one_key(
        console_, "ZN", [&] { console_.print_line({std::string(kInterceptQuestion)}); },
        [&] { console_.print_line(); });
    block_.intercept_choice = key.upper() == 'Z' ? std::string("Z") : key.text();
    return key.upper() == 'Z';
  }

  void show_solution(const FitResult& fit, bool zero_intercept) {
    const int nv = block_.variable_count;
    console_.print_line();
    console_.print_line({std::string(" SOLUTION:")});
    console_.locate(6);
    for (const PrintItems& line : equation_lines(fit.coefficients, nv, zero_intercept, labels_))
      console_.print_line(line);
    if (!(zero_intercept && fit.m == 1)) {
      for (int i = 0; i < 3; ++i)
        console_.print_line();
    }
  }

  // The fit could not be solved: the message at the top of the cleared
  // screen; coefficients and R stay as an earlier run left them.
  std::string unsolvable(const char* message) {
    print_in_colour(console_, kRed, {{}, {std::string(message)}, {}});
    block_.continue_at = kContinueAfterZeroPivot;
    return continue_question();
  }

  std::string continue_question() {
    const Key key = ask_one_key(console_, "YN", [&] {
      normal_colour(console_);
      console_.print_line();
      console_.print_line({std::string(kContinueQuestion)});
    });
    block_.return_code = key.upper() == 'Y' ? kReturnFailedContinue : kReturnFailedStop;
    return kMainProgram;
  }

  Console& console_;
  SharedBlock& block_;
  const DriveMap& drives_;
  ColumnTexts labels_;
};

}  // namespace

std::string run_tramregr(Machine& machine) {
  return Regression(machine).run();
}

}  // namespace tram
