#!/bin/sh
# The Advanced voice engine of this system: espeak-ng speaks the text with its own voice.
#
#   tts.sh --CODE TEXTFILE
#
# Environment: OUT_DIR, the folder for the audio (a new WAV file, never an existing one);
# AUTOPLAY "1" to play it before exiting; REF_AUDIO, a recording whose voice to imitate, which
# espeak-ng cannot do: it says so and speaks with its own. The last line of standard output
# is the voice's label; on failure the exit status is non-zero and the last line of standard
# error is the reason.
set -eu

fail() {
  printf 'tts.sh: %s\n' "$1" >&2
  exit 1
}

[ "$#" -eq 2 ] || fail "usage: tts.sh --CODE TEXTFILE"
case "$1" in
  --*) code=${1#--} ;;
  *) fail "usage: tts.sh --CODE TEXTFILE" ;;
esac
# Letters in hyphen-joined groups, nothing else: the code is looked up, never run.
case "$code" in
  '' | -* | *- | *--* | *[!a-z-]*) fail "not a language code: $code" ;;
esac
text_file=$2
[ -f "$text_file" ] && [ -r "$text_file" ] || fail "cannot read the text file: $text_file"
[ -n "${OUT_DIR:-}" ] || fail "OUT_DIR is not set"
[ -d "$OUT_DIR" ] || fail "no such folder: $OUT_DIR"

# The codes espeak-ng lists under another tag.
case "$code" in
  en) wanted=en-us ;;
  fr) wanted=fr-fr ;;
  zh | zh-tw) wanted=cmn ;;
  no) wanted=nb ;;
  *) wanted=$code ;;
esac
voices=$(espeak-ng --voices) || fail "cannot run espeak-ng"
found=$(printf '%s\n' "$voices" | awk -v want="$wanted" '
  NR > 1 && $2 == want { print $2 " " $4; exit }
')
if [ -z "$found" ]; then
  found=$(printf '%s\n' "$voices" | awk -v want="$wanted-" '
    NR > 1 && index($2, want) == 1 { print $2 " " $4; exit }
  ')
fi
[ -n "$found" ] || fail "no voice speaks the language $code"
voice=${found%% *}
label=$(printf '%s\n' "${found#* }" | tr '_' ' ')

if [ -n "${REF_AUDIO:-}" ]; then
  printf 'tts.sh: cannot imitate a voice on this system; speaking with %s\n' "$label" >&2
  label="$label (reference voice not used)"
fi

out=$(mktemp --suffix=.wav "$OUT_DIR/ov-tts-XXXXXXXX") || fail "cannot create a file in $OUT_DIR"
if ! said=$(espeak-ng -b 1 -v "$voice" -f "$text_file" -w "$out" 2>&1); then
  rm -f -- "$out"
  fail "espeak-ng failed: $(printf '%s\n' "$said" | tail -n 1)"
fi

if [ "${AUTOPLAY:-}" = "1" ]; then
  if command -v paplay >/dev/null 2>&1; then
    player=paplay
  else
    player=aplay
  fi
  if ! said=$("$player" -- "$out" 2>&1); then
    fail "cannot play the audio: $(printf '%s\n' "$said" | tail -n 1)"
  fi
fi

printf '%s\n' "$label"
