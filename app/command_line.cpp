#include "app/command_line.h"

#include <QCommandLineParser>
#include <QFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/fast_solver.h"
#include "analysis/spectral_transform.h"
#include "app/csv_writer.h"
#include "app/plot_export.h"
#include "app/plot_file.h"
#include "app/stderr_sink.h"
#include "plot/commands.h"
#include "plot/frequency_plot.h"
#include "plot/waveform_plot.h"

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
    errors.push_back(WritePlotFile(*request.plot_path, argc, argv, [&](DrawingSurface& surface) {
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
  if (request.plot_path) {
    // Drawing the plot runs the transform and leaves its result in the model.
    errors.push_back(WritePlotFile(*request.plot_path, argc, argv, [&](DrawingSurface& surface) {
      DrawWaveformResponse(surface, model, batch);
    }));
  } else {
    RunSpectralTransform(model, batch);
  }
  if (request.csv_path || !request.plot_path) {
    errors.push_back(WriteText(request.csv_path.value_or("-"), WaveformCsv(model)));
  }
  return Finish(errors, messages);
}

}  // namespace

bool WantsCommandLine(const QStringList& arguments) { return arguments.size() > 1; }

int RunCommandLine(int& argc, char** argv) {
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QFile::decodeName(argv[i]);

  QCommandLineParser parser;
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  const QCommandLineOption help_option({"h", "help"}, "Show this text.");
  const QCommandLineOption version_option("version", "Show the version.");
  const QCommandLineOption csv_option("csv", "Write CSV to PATH.", "PATH");
  const QCommandLineOption plot_option({"o", "output"}, "Render the plot to PLOT.", "PLOT");
  parser.addOptions({help_option, version_option, csv_option, plot_option});
  if (!parser.parse(arguments)) return UsageError(parser.errorText().toStdString());
  if (parser.isSet(help_option)) {
    std::fputs(USAGE, stdout);
    return 0;
  }
  if (parser.isSet(version_option)) {
    std::printf("kiv %s\n", KIV_VERSION);
    return 0;
  }
  const QStringList positional = parser.positionalArguments();
  if (positional.isEmpty()) return UsageError("no command given");
  Request request;
  request.command = positional[0].toStdString();
  if (request.command != "freq" && request.command != "wave") {
    return UsageError("unknown command '" + request.command + "'");
  }
  if (positional.size() != 2) return UsageError("expected exactly one circuit FILE");
  if (parser.values(csv_option).size() > 1 || parser.values(plot_option).size() > 1) {
    return UsageError("--csv and -o may each be given once");
  }
  request.file = QFile::encodeName(positional[1]).toStdString();
  if (parser.isSet(csv_option)) request.csv_path = QFile::encodeName(parser.value(csv_option)).toStdString();
  if (parser.isSet(plot_option)) {
    request.plot_path = QFile::encodeName(parser.value(plot_option)).toStdString();
    if (!PictureFormatOf(*request.plot_path)) {
      return UsageError("the plot file must end in .png, .svg or .pdf");
    }
  }

  StderrSink messages;
  auto model = std::make_unique<CircuitModel>();
  const CommandStep loaded = LoadCircuit(request.file, *model, messages);
  if (loaded.end == CommandEnd::kExitProcess) return loaded.exit_status;
  if (loaded.end == CommandEnd::kStop) return EXIT_COMMAND_FAILED;
  return request.command == "freq" ? RunFrequency(request, *model, messages, argc, argv)
                                   : RunWaveform(request, *model, messages, argc, argv);
}

}  // namespace kiv
