// The waveform transform: samples -> spectrum -> weighted by the network ->
// mirrored -> back to a waveform, all on the CircuitModel's buffers.
//
//   RunSpectralTransform(model, batch);   // fills spectrum and output_wave
//
// N = sample_count must lie in 1..MAX_SAMPLES and sampling_period must not be
// zero (the waveform command checks both first). Only entries 0..N-1 of
// spectrum and output_wave are written.
//
// The transform angle is the program's own: t = (line * w) * sample with
// w = TWO_PI / N, so the kernel is not exactly periodic in N. The direct
// sums are the reference; the product path uses FFTW and reproduces the
// reference kernel to within rounding.
#pragma once

#include "analysis/attenuation_batch.h"
#include "model/circuit_model.h"

namespace kiv {

// X[k] = sum_n x[n] e^{-j (k w) n}: the direct sums, N^2 sine-cosine pairs.
void ForwardDftDirect(CircuitModel& model);
// y[m] = (1/N) sum_k X[k] e^{+j (k w) m}: the direct sums.
void InverseDftDirect(CircuitModel& model);

// The same two transforms computed with FFTW, finite wherever the direct
// sums are (inputs near the top of the double range are scaled down by a
// power of two inside).
void ForwardDft(CircuitModel& model);
void InverseDft(CircuitModel& model);

// Weights lines 0..N/2 by G/A(k df), df = 1 / ((sampling_period * 1e-6) * N),
// G = 10^(gain_hosei / 20), asking the batch for all attenuations at once.
void ShapeSpectrum(CircuitModel& model, const AttenuationBatch& batch);
// spectrum[N - j] = conj(spectrum[j]) for j = 1 .. (N - 1)/2: the lines a
// real signal of N samples mirrors (for an even N, line N/2 is its own).
void MirrorSpectrum(CircuitModel& model);

// ForwardDft, ShapeSpectrum, MirrorSpectrum, InverseDft in this order, the two
// transforms planned once on one buffer (kept for the next run of the same
// length).
void RunSpectralTransform(CircuitModel& model, const AttenuationBatch& batch);

}  // namespace kiv
