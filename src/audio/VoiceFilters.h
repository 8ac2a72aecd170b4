// The filters of the conditioning stages, each designed for a sample rate.
#pragma once

#include "audio/IirFilter.h"

namespace olvek {

// Takes the sub-audible tone band (67 to 254.1 Hz) 50 dB down and leaves
// voice from 330 Hz up within half a decibel.
IirFilter VoiceHighPass(int rate);
// 6 dB per octave down from 300 Hz (a flat port's audio made to sound as a
// radio's speaker does), and its exact inverse, 6 dB per octave up; both
// at unity gain at 1 kHz, where FM audio is measured.
IirFilter Deemphasis(int rate);
IirFilter Preemphasis(int rate);
// The tone band alone, for the tone decoder: flat to 270 Hz, 50 dB down
// from about 330 Hz.
IirFilter ToneBandLowPass(int rate);

}  // namespace olvek
