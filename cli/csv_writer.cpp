#include "cli/csv_writer.h"

#include <charconv>
#include <cmath>

#include "plot/frequency_plot.h"

namespace kiv {

std::string FormatCsvNumber(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  return std::string(text, end);
}

namespace {

constexpr const char* FREQUENCY_HEADER = "frequency_hz,attenuation_re,attenuation_im,level_db";

// The four columns every frequency CSV starts with, without the line end.
std::string FrequencyRow(double frequency, Complex a, double level) {
  return FormatCsvNumber(frequency) + ',' + FormatCsvNumber(a.re) + ',' + FormatCsvNumber(a.im) +
         ',' + FormatCsvNumber(level);
}

}  // namespace

std::string FrequencyCsv(const CircuitModel& model, std::span<const Complex> attenuations) {
  std::string csv = std::string(FREQUENCY_HEADER) + '\n';
  for (std::size_t i = 0; i < attenuations.size(); ++i) {
    const Complex a = attenuations[i];
    csv += FrequencyRow(SweepFrequency(model, static_cast<int>(i)), a,
                        AttenuationLevel(a, model.gain_hosei)) +
           '\n';
  }
  return csv;
}

std::string FrequencyCsv(std::span<const double> frequencies,
                         std::span<const Complex> attenuations, double gain_hosei) {
  std::string csv = std::string(FREQUENCY_HEADER) + '\n';
  for (std::size_t i = 0; i < attenuations.size() && i < frequencies.size(); ++i) {
    csv += FrequencyRow(frequencies[i], attenuations[i],
                        AttenuationLevel(attenuations[i], gain_hosei)) +
           '\n';
  }
  return csv;
}

std::string FrequencyResponseCsv(std::span<const ResponsePoint> response) {
  std::string csv = std::string(FREQUENCY_HEADER) + ",phase_deg,group_delay_s\n";
  for (const ResponsePoint& p : response) {
    csv += FrequencyRow(p.frequency_hz, p.attenuation, p.level_db) + ',' +
           FormatCsvNumber(p.phase_deg) + ',' + FormatCsvNumber(p.group_delay_s) + '\n';
  }
  return csv;
}

std::string WaveformCsv(const CircuitModel& model) {
  std::string csv = "index,time_us,input,output_re,output_im\n";
  for (int n = 0; n < model.sample_count; ++n) {
    const double time_us = static_cast<double>(n) * model.sampling_period;
    csv += std::to_string(n) + ',' + FormatCsvNumber(time_us) + ',' +
           FormatCsvNumber(model.samples[n]) + ',' + FormatCsvNumber(model.output_wave[n].re) +
           ',' + FormatCsvNumber(model.output_wave[n].im) + '\n';
  }
  return csv;
}

}  // namespace kiv
