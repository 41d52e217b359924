#include "cli/command_line.h"

#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/fast_solver.h"
#include "analysis/spectral_transform.h"
#include "cli/csv_writer.h"
#include "cli/gui_library.h"
#include "cli/picture_format.h"
#include "cli/stderr_sink.h"
#include "plot/commands.h"
#include "plot/frequency_plot.h"
#include "plot/waveform_plot.h"
#include "model/new_circuit_model.h"

namespace kiv {
namespace {

constexpr const char* USAGE =
    "Usage: kiv                          open the window\n"
    "       kiv freq FILE [--csv PATH] [-o PLOT]\n"
    "       kiv wave FILE [--csv PATH] [-o PLOT]\n"
    "\n"
    "Reads the circuit description FILE and computes\n"
    "  freq  the frequency characteristic: attenuation from node 1 to the\n"
    "        output node at 1001 frequencies from f_min to f_max\n"
    "  wave  the waveform response: the output for the sampled input\n"
    "\n"
    "Options:\n"
    "  --csv PATH   write the numbers as CSV to PATH ('-' for standard output)\n"
    "  -o PLOT      render the plot to PLOT (.png, .svg or .pdf)\n"
    "  -h, --help   show this text\n"
    "  --version    show the version\n"
    "Without --csv and -o the CSV goes to standard output.\n";

struct Request {
  std::string command;  // "freq" or "wave"
  std::string file;
  std::optional<std::string> csv_path;
  std::optional<std::string> plot_path;
};

int UsageError(const std::string& problem) {
  std::fprintf(stderr, "kiv: %s\n\n%s", problem.c_str(), USAGE);
  return EXIT_USAGE;
}

// Writes the text to the path, or to standard output for "-". Returns an
// error text on failure.
std::optional<std::string> WriteText(const std::string& path, const std::string& text) {
  if (path == "-") {
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() ||
        std::fflush(stdout) != 0) {
      return "cannot write the standard output: " + std::string(std::strerror(errno));
    }
    return std::nullopt;
  }
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return "cannot write " + path + ": " + std::strerror(errno);
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  const int error = errno;
  if (std::fclose(file) != 0 || !written) {
    return "cannot write " + path + ": " + std::strerror(written ? errno : error);
  }
  return std::nullopt;
}

// A batch that hands out answers computed before, for the plot of a sweep
// whose values the CSV needs too.
AttenuationBatch PrecomputedBatch(std::span<const double> frequencies,
                                  std::span<const Complex> results,
                                  const AttenuationBatch& fallback) {
  return [=](std::span<const double> asked, std::span<Complex> out) {
    if (asked.size() == frequencies.size() &&
        std::equal(asked.begin(), asked.end(), frequencies.begin(),
                   [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; })) {
      std::copy(results.begin(), results.end(), out.begin());
    } else {
      fallback(asked, out);
    }
  };
}

// Renders a picture through the Qt half of kiv, loaded here.
std::optional<std::string> RenderPlot(const std::string& path, int& argc, char** argv,
                                      const std::function<void(DrawingSurface&)>& draw) {
  std::string error;
  const GuiEntryPoints* gui = LoadGui(error);
  if (gui == nullptr) return error;
  return gui->write_plot_file(path, argc, argv, draw);
}

int Finish(const std::vector<std::optional<std::string>>& errors, MessageSink& messages) {
  int status = 0;
  for (const auto& error : errors) {
    if (error) {
      messages.ShowMessage(*error);
      status = EXIT_COMMAND_FAILED;
    }
  }
  return status;
}

int RunFrequency(const Request& request, CircuitModel& model, MessageSink& messages, int& argc,
                 char** argv) {
  const auto frequencies = FrequencyPlotFrequencies(model);
  std::vector<Complex> results(frequencies.size());
  const AttenuationBatch batch = MakeAttenuationBatch(model);
  batch(frequencies, results);

  std::vector<std::optional<std::string>> errors;
  if (request.plot_path) {
    const AttenuationBatch cached = PrecomputedBatch(frequencies, results, batch);
    std::optional<std::string> notice;
    errors.push_back(RenderPlot(*request.plot_path, argc, argv, [&](DrawingSurface& surface) {
      notice = DrawFrequencyResponse(surface, model, cached).notice;
    }));
    if (notice) messages.ShowMessage(*notice);
  }
  if (request.csv_path || !request.plot_path) {
    const std::span<const Complex> sweep(results.data() + 1, FREQUENCY_POINTS);
    errors.push_back(WriteText(request.csv_path.value_or("-"), FrequencyCsv(model, sweep)));
  }
  return Finish(errors, messages);
}

int RunWaveform(const Request& request, CircuitModel& model, MessageSink& messages, int& argc,
                char** argv) {
  const CommandStep checked = CheckWaveformInput(model, messages);
  if (checked.end == CommandEnd::kExitProcess) return checked.exit_status;
  if (checked.end == CommandEnd::kStop) return EXIT_COMMAND_FAILED;

  const AttenuationBatch batch = MakeAttenuationBatch(model);
  std::vector<std::optional<std::string>> errors;
  bool transformed = false;
  if (request.plot_path) {
    // Drawing the plot runs the transform and leaves its result in the model.
    std::optional<std::string> notice;
    errors.push_back(RenderPlot(*request.plot_path, argc, argv, [&](DrawingSurface& surface) {
      notice = DrawWaveformResponse(surface, model, batch).notice;
      transformed = true;
    }));
    if (notice) messages.ShowMessage(*notice);
  }
  // A picture that failed before it was drawn leaves the CSV still to compute.
  if (!transformed) RunSpectralTransform(model, batch);
  if (request.csv_path || !request.plot_path) {
    errors.push_back(WriteText(request.csv_path.value_or("-"), WaveformCsv(model)));
  }
  return Finish(errors, messages);
}

}  // namespace

bool WantsCommandLine(int argc) { return argc > 1; }

int RunCommandLine(int& argc, char** argv) {
  enum Option { kHelp = 'h', kPlot = 'o', kVersion = 256, kCsv };
  const option options[] = {
      {"help", no_argument, nullptr, kHelp},
      {"version", no_argument, nullptr, kVersion},
      {"csv", required_argument, nullptr, kCsv},
      {"output", required_argument, nullptr, kPlot},
      {nullptr, 0, nullptr, 0},
  };
  // getopt_long keeps its place in globals: start afresh, say nothing itself
  // (':' first), and leave argv's order alone for the Qt half ('-' would
  // reorder; positionals are collected as they come instead).
  optind = 0;
  opterr = 0;
  Request request;
  std::vector<std::string> positional;
  bool help = false;
  bool version = false;
  int csv_count = 0;
  int plot_count = 0;
  for (;;) {
    const int previous = optind == 0 ? 1 : optind;
    const int c = getopt_long(argc, argv, "-:ho:", options, nullptr);
    if (c == -1) break;
    switch (c) {
      case 1:
        positional.emplace_back(optarg);
        break;
      case kHelp:
        help = true;
        break;
      case kVersion:
        version = true;
        break;
      case kCsv:
        request.csv_path = optarg;
        ++csv_count;
        break;
      case kPlot:
        request.plot_path = optarg;
        ++plot_count;
        break;
      case ':':
        return UsageError("missing value after '" + std::string(argv[previous]) + "'");
      default:
        return UsageError("unknown option '" + std::string(argv[previous]) + "'");
    }
  }
  for (; optind < argc; ++optind) positional.emplace_back(argv[optind]);  // after "--"
  if (help) {
    std::fputs(USAGE, stdout);
    return 0;
  }
  if (version) {
    std::printf("kiv %s\n", KIV_VERSION);
    return 0;
  }
  if (positional.empty()) return UsageError("no command given");
  request.command = positional[0];
  if (request.command != "freq" && request.command != "wave") {
    return UsageError("unknown command '" + request.command + "'");
  }
  if (positional.size() != 2) return UsageError("expected exactly one circuit FILE");
  if (csv_count > 1 || plot_count > 1) return UsageError("--csv and -o may each be given once");
  request.file = positional[1];
  if (request.plot_path && !PictureFormatOf(*request.plot_path)) {
    return UsageError("the plot file must end in .png, .svg or .pdf");
  }

  StderrSink messages;
  auto model = NewCircuitModel();
  const CommandStep loaded = LoadCircuit(request.file, *model, messages);
  if (loaded.end == CommandEnd::kExitProcess) return loaded.exit_status;
  if (loaded.end == CommandEnd::kStop) return EXIT_COMMAND_FAILED;
  return request.command == "freq" ? RunFrequency(request, *model, messages, argc, argv)
                                   : RunWaveform(request, *model, messages, argc, argv);
}

}  // namespace kiv
