// The one body of analysis state of a run: the circuit read last, the plot
// settings, the input waveform and the work buffers of the analyses.
//
//   CircuitModelPtr model = NewCircuitModel();       // zero-filled (new_circuit_model.h)
//   ReadCircuitFile(path, *model);                    // fills circuit, settings, samples
//   ComputeAttenuation(*model, f);                     // uses admittance as scratch
//
// The program holds exactly one instance for its whole run; tests make their
// own. It is large (about 20 MB), so create it on the heap.
#pragma once

#include <array>
#include <cstdint>

#include "model/complex_value.h"

namespace kiv {

constexpr int MAX_ELEMENTS = 1000;  // rows of the element table
constexpr int MAX_NODES = 1000;     // node slots: node numbers 0 to 999
constexpr int MAX_SAMPLES = 100000; // samples, spectral lines, output values

constexpr int GROUND_NODE = 0;  // the reference at 0 V
constexpr int SOURCE_NODE = 1;  // held at 1 V by the ideal source

// Element kinds are the character codes of the element letters.
enum ElementKind : std::int32_t {
  ELEMENT_INDUCTOR = 'L',   // 76, value in henries
  ELEMENT_CAPACITOR = 'C',  // 67, value in farads
  ELEMENT_RESISTOR = 'R',   // 82, value in ohms
};

struct CircuitModel {
  std::array<double, MAX_SAMPLES> samples{};              // input waveform, file order
  std::array<double, MAX_ELEMENTS> element_value{};       // henries, farads or ohms
  std::array<std::int32_t, MAX_ELEMENTS> element_node_a{};  // first node of each element
  std::array<std::int32_t, MAX_ELEMENTS> element_node_b{};  // second node of each element
  std::array<std::int32_t, MAX_ELEMENTS> element_kind{};    // ElementKind code
  std::int32_t sample_count = 0;   // valid entries of samples
  std::int32_t node_count = 0;     // highest node number read in this run; never decreases
  std::int32_t element_count = 0;  // valid rows of the element table
  std::int32_t output_node = 0;    // node whose voltage is the output
  double sampling_period = 0.0;    // microseconds; 0 means none was given
  double gain_hosei = 0.0;         // dB added to the network's response
  double Y_memori = 0.0;           // dB between horizontal grid lines
  double Y_max = 0.0;              // dB at the bottom edge of the frequency plot
  double f_min = 0.0;              // Hz, left end of the sweep
  double f_max = 0.0;              // Hz, right end of the sweep
  std::array<Complex, MAX_SAMPLES> spectrum{};     // spectrum of the samples, then shaped
  std::array<Complex, MAX_SAMPLES> output_wave{};  // output waveform (inverse transform)
  std::array<Complex, MAX_NODES * MAX_NODES> admittance{};  // [row node * MAX_NODES + column node]
};

// True when n is a node number that may index the admittance matrix.
constexpr bool IsNodeIndex(long long n) { return n >= 0 && n < MAX_NODES; }

}  // namespace kiv
