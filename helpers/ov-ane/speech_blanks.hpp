#pragma once
// White space as the voice should hear it. espeak-ng reading its standard input pauses for
// every line break (a fiftieth of a second each) and a little for each Unicode space, so a
// text padded with them would be minutes of silence.

#include <string>
#include <string_view>

namespace ov_ane {

// The text with every long run of white space (line breaks, Unicode spaces and the zero-width
// characters included) made one break: a blank line when the run held more than one line
// break or a paragraph separator, else a space. A run is long from 64 characters, or from
// three line breaks on; shorter runs stay as they are, so ordinary text reaches the voice
// unchanged, a paragraph break with its short pause. Invalid bytes stay as they are.
std::string long_blank_runs_as_one_break(std::string_view text);

}  // namespace ov_ane
