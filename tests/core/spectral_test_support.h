// Small circuits and helpers shared by the waveform transform tests.
#pragma once

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "analysis/fast_solver.h"
#include "analysis/spectral_transform.h"
#include "model/circuit_model.h"
#include "model/new_circuit_model.h"
#include "test_circuit.h"

namespace kiv::spectral_test {

using test::Part;

// RC low-pass: A(f) = 1 + j f TWO_PI 1e-3, corner near 159 Hz.
inline const std::vector<Part> kRcLowPass = {{'R', 1000, 1, 2}, {'C', 1e-6, 2, 0}};
// Damped LC low-pass (output node 3), resonant near 5 kHz: gain and phase
// both move across the lines.
inline const std::vector<Part> kLcLowPass = {
    {'R', 50, 1, 2}, {'L', 1e-3, 2, 3}, {'C', 1e-6, 3, 0}, {'R', 50, 3, 0}};
// One resistor from the source to node 2, nothing else: A = 1 exactly.
inline const std::vector<Part> kIdentity = {{'R', 1000, 1, 2}};
// 1 ohm over 1 ohm (output node 2): A = 2 exactly, the output is half the input.
inline const std::vector<Part> kDivider = {{'R', 1, 1, 2}, {'R', 1, 2, 0}};

// Puts the circuit into a model, replacing the one there; keeps the samples.
inline void LoadCircuit(CircuitModel& model, const std::vector<Part>& parts, int output_node,
                        double sampling_period_us = 10.0) {
  model.node_count = 0;
  test::PutElements(model, parts, output_node);
  model.sampling_period = sampling_period_us;
  model.gain_hosei = 0.0;
}

inline CircuitModelPtr Circuit(const std::vector<Part>& parts, int output_node,
                                             double sampling_period_us = 10.0) {
  auto model = NewCircuitModel();
  LoadCircuit(*model, parts, output_node, sampling_period_us);
  return model;
}

inline void SetSamples(CircuitModel& model, const std::vector<double>& samples) {
  model.sample_count = static_cast<int>(samples.size());
  std::copy(samples.begin(), samples.end(), model.samples.begin());
}

inline std::vector<double> RandomSamples(int n, double amplitude, std::mt19937_64& random) {
  std::uniform_real_distribution<double> value(-amplitude, amplitude);
  std::vector<double> samples(static_cast<std::size_t>(n));
  for (double& x : samples) x = value(random);
  return samples;
}

// The whole transform with the direct sums: the reference.
inline void RunDirect(CircuitModel& model) {
  const AttenuationBatch batch = MakeLiteralAttenuationBatch(model);
  ForwardDftDirect(model);
  ShapeSpectrum(model, batch);
  MirrorSpectrum(model);
  InverseDftDirect(model);
}

inline std::vector<Complex> OutputWave(const CircuitModel& model) {
  return {model.output_wave.begin(), model.output_wave.begin() + model.sample_count};
}

inline double Distance(Complex a, Complex b) { return std::hypot(a.re - b.re, a.im - b.im); }

}  // namespace kiv::spectral_test
