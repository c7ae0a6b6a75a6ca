#!/bin/sh
# The Advanced voice engine of this system: espeak-ng speaks the text with its own voice.
#
#   tts.sh --CODE TEXTFILE
#
# Environment: OUT_DIR, the folder for the audio (a new WAV file, never an existing one; a
# failed call leaves none behind); AUTOPLAY "1" to play it before exiting, through paplay,
# aplay or ffplay, the first that can; REF_AUDIO, a recording whose voice to imitate, which
# espeak-ng cannot do: it says so and speaks with its own. The last line of standard output
# is the voice's label; on failure the exit status is non-zero and the last line of standard
# error is the reason.
set -eu

fail() {
  printf 'tts.sh: %s\n' "$1" >&2
  exit 1
}

last_line() {
  awk 'NF { line = $0 } END { print line }'
}

# Plays the file with the first player that can: a player that is installed may still find no
# sound server or device, and the next one is tried. None could: the last one's reason.
play() {
  reason="no audio player is installed (paplay, aplay or ffplay)"
  for player in paplay aplay ffplay; do
    command -v "$player" >/dev/null 2>&1 || continue
    if [ "$player" = ffplay ]; then
      # ffplay ends with status 0 even when it could open no audio output.
      if said=$(ffplay -nodisp -autoexit -loglevel error "file:$1" 2>&1 </dev/null) &&
        ! printf '%s\n' "$said" | grep -q -e 'audio open failed' -e 'Failed to open file'; then
        return 0
      fi
    elif said=$("$player" -- "$1" 2>&1 </dev/null); then
      return 0
    fi
    why=$(printf '%s\n' "$said" | grep -e 'audio open failed' | last_line) || true
    [ -n "$why" ] || why=$(printf '%s\n' "$said" | last_line)
    reason="$player: $why"
  done
  fail "cannot play the audio: $reason"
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
# Only a call that succeeds keeps its audio: every way out before that removes the file.
kept=
trap '[ -n "$kept" ] || rm -f -- "$out"' EXIT
trap 'exit 1' HUP INT TERM
if ! said=$(espeak-ng -b 1 -v "$voice" -f "$text_file" -w "$out" 2>&1); then
  fail "espeak-ng failed: $(printf '%s\n' "$said" | last_line)"
fi

if [ "${AUTOPLAY:-}" = "1" ]; then
  play "$out"
fi

kept=1
printf '%s\n' "$label"
