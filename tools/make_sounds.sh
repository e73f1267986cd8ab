#!/bin/bash
# Synthesises the program's sound clips with sox into resources/sounds/:
# short mono WAV files that the executable carries as resources, 8-bit PCM
# except KavoMessage, which is 4-bit IMA ADPCM. Also writes the ADPCM test
# clips of tests/platform/data/ with sox's own decoding of each.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$root/resources/sounds"
bash "$root/scripts/deps.sh" sox
mkdir -p "$out"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
fmt=(-r 11025 -c 1 -b 8 -e unsigned-integer)

# note NAME SECONDS FREQUENCY: one plucked note with a soft decay
note() { sox -n "${fmt[@]}" "$tmp/$1.wav" synth "$2" pluck "$3" fade q 0.005 "$2" "$(awk -v s="$2" 'BEGIN{print s*0.6}')" vol 0.8; }

# KavoBeep (0.3 s): a bright two-tone beep before the overwrite question.
sox -n "${fmt[@]}" "$tmp/b1.wav" synth 0.12 sine 1320 fade q 0.005 0.12 0.03 vol 0.7
sox -n "${fmt[@]}" "$tmp/b2.wav" synth 0.18 sine 990 fade q 0.005 0.18 0.08 vol 0.7
sox "$tmp/b1.wav" "$tmp/b2.wav" "${fmt[@]}" "$out/KavoBeep.wav"

# Incorrec (0.4 s): a low falling buzz before the close confirmation.
sox -n "${fmt[@]}" "$out/Incorrec.wav" synth 0.4 square 260-150 fade q 0.01 0.4 0.15 vol 0.45

# KavoAbout (about 2 s): a rising arpeggio.
note a1 0.3 C5; note a2 0.3 E5; note a3 0.3 G5; note a4 1.1 C6
sox "$tmp/a1.wav" "$tmp/a2.wav" "$tmp/a3.wav" "$tmp/a4.wav" "${fmt[@]}" "$out/KavoAbout.wav"

# KavoMessage (about 2 s): a soft major chord swelling and fading at start-up.
sox -n -r 11025 -c 1 -b 16 -e signed-integer "$tmp/m.wav" synth 2.0 sine C4 sine E4 sine G4 sine C5 remix - \
  fade q 0.4 2.0 1.2 norm -3
sox "$tmp/m.wav" -e ima-adpcm "$out/KavoMessage.wav"

# KavoIntegrity (0.5 s): two short low tones for a failed integrity check.
sox -n "${fmt[@]}" "$tmp/i1.wav" synth 0.2 triangle 196 fade q 0.005 0.2 0.05 vol 0.8
sox -n "${fmt[@]}" "$tmp/i2.wav" synth 0.3 triangle 147 fade q 0.005 0.3 0.15 vol 0.8
sox "$tmp/i1.wav" "$tmp/i2.wav" "${fmt[@]}" "$out/KavoIntegrity.wav"

# Test clips: a sweep in mono and in stereo, 4-bit IMA ADPCM, with sox's
# 16-bit decoding of each as the reference for the clip reader's decoder.
data="$root/tests/platform/data"
mkdir -p "$data"
sox -n -r 8000 -c 1 -b 16 -e signed-integer "$tmp/t1.wav" synth 0.15 sine 300-2500 vol 0.9
sox -n -r 8000 -c 2 -b 16 -e signed-integer "$tmp/t2.wav" synth 0.1 sine 300-2500 sine 1000 vol 0.9
for c in 1 2; do
  name="$data/adpcm-$([ $c = 1 ] && echo mono || echo stereo)"
  sox "$tmp/t$c.wav" -e ima-adpcm "$name.wav"
  sox "$name.wav" -e signed-integer -b 16 "$name.sox16.wav"
done

for f in "$out"/*.wav; do printf '%s: %s s\n' "$(basename "$f")" "$(soxi -D "$f")"; done
