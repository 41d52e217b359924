#include "cli/command_line.h"

#include <getopt.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "analysis/fast_solver.h"
#include "analysis/frequency_response.h"
#include "analysis/response_summary.h"
#include "analysis/spectral_transform.h"
#include "io/csv_writer.h"
#include "cli/design_command.h"
#include "cli/export_command.h"
#include "cli/import_command.h"
#include "cli/sensitivity_command.h"
#include "io/display_text.h"
#include "cli/gui_library.h"
#include "io/output_file.h"
#include "io/output_paths.h"
#include "io/picture_format.h"
#include "cli/picture_render.h"
#include "cli/progress_line.h"
#include "cli/renumber_command.h"
#include "cli/sparams_output.h"
#include "io/si_quantity.h"
#include "cli/stderr_sink.h"
#include "cli/summary_text.h"
#include "cli/tolerance_command.h"
#include "model/circuit_reader.h"
#include "model/new_circuit_model.h"
#include "plot/commands.h"
#include "plot/frequency_plot.h"
#include "plot/waveform_plot.h"

namespace kiv {
namespace {

constexpr const char* USAGE =
    "Usage: kiv                          open the window\n"
    "       kiv FILE...                  open the analysis view with these files\n"
    "       kiv freq FILE [--csv PATH] [-o PLOT [--format FMT]] [--quiet]\n"
    "                     [--points N] [--log] [--phase] [--summary [--at F,...]]\n"
    "                     [--sparams] [--touchstone OUT.s2p [--reference OHMS]]\n"
    "                     [--port-in NODE] [--port-out NODE] [--rs OHMS] [--rl OHMS]\n"
    "       kiv wave FILE [--csv PATH] [-o PLOT [--format FMT]] [--quiet]\n"
    "       kiv check FILE...\n"
    "       kiv design TYPE --response NAME ...  (see kiv design --help)\n"
    "       kiv renumber FILE [-o NEW.kiv]   (see kiv renumber --help)\n"
    "       kiv export FILE --spice [-o NETLIST]  (see kiv export --help)\n"
    "       kiv import NETLIST [-o FILE] [--output NODE]  (see kiv import --help)\n"
    "       kiv tolerance FILE --tol LIST ...     (see kiv tolerance --help)\n"
    "       kiv sensitivity FILE --at F,...  (see kiv sensitivity --help)\n"
    "\n"
    "Reads the circuit description FILE ('-': standard input) and computes\n"
    "  freq  the frequency characteristic: attenuation from node 1 to the\n"
    "        output node at 1001 frequencies from f_min to f_max\n"
    "  wave  the waveform response: the output for the sampled input\n"
    "  check nothing: reports each FILE's errors and warnings\n"
    "and designs a filter from its requirement:\n"
    "  design  writes the ladder as a circuit file (kiv design --help)\n"
    "and renumbers a circuit's nodes so that its sweep stays cheap:\n"
    "  renumber  writes FILE again, only its node numbers changed\n"
    "and moves circuits between kiv and SPICE:\n"
    "  export  writes FILE as a netlist that ngspice runs (kiv export --help)\n"
    "  import  reads an R/L/C netlist into a circuit file (kiv import --help)\n"
    "and runs boards of a circuit with toleranced parts:\n"
    "  tolerance  the envelope of the level and the yield against limits\n"
    "             (kiv tolerance --help)\n"
    "and lists what each element does to the response:\n"
    "  sensitivity  the level's, phase's and delay's change per relative\n"
    "               change of each value (kiv sensitivity --help)\n"
    "\n"
    "Options:\n"
    "  --csv PATH    write the numbers as CSV to PATH ('-' for standard output)\n"
    "  -o PLOT       render the plot to PLOT (.png, .svg or .pdf; '-' for\n"
    "                standard output, with --format)\n"
    "  --format FMT  the picture format of -o: png, svg or pdf\n"
    "  -q, --quiet   print no warnings (freq and wave)\n"
    "  --points N    freq: sweep N frequencies, 2 to 1000000 (1001 by default)\n"
    "  --log         freq: space the sweep evenly on a logarithmic axis;\n"
    "                f_min and f_max must be above 0\n"
    "  --phase       freq: add the columns phase_deg (arg A, unwrapped along the\n"
    "                sweep) and group_delay_s (d(arg A)/d(omega))\n"
    "  --summary     freq: instead of the CSV (unless --csv PATH is given too),\n"
    "                print one line per quantity, a name and a plain number in\n"
    "                Hz, s or dB: the pass band's edges where the attenuation\n"
    "                crosses its minimum + 3 dB (pass_band_low_hz, _high_hz),\n"
    "                centre_hz (geometric), bandwidth_hz, q, ripple_db,\n"
    "                minimum_db and minimum_hz, group_delay_peak_s and _hz (in\n"
    "                the pass band), crossings and crossings_complete (0 when\n"
    "                one may have been missed); the sweep is --points (1001)\n"
    "                frequencies, logarithmic where f_min is above 0\n"
    "  --at F,...    with --summary: also the attenuation at these frequencies,\n"
    "                a line 'attenuation_db_at_hz F DB' each (SI prefixes as\n"
    "                in 2MHz, 150k or 2meg; a lower-case m is refused)\n"
    "  --sparams     freq: add the columns s21_db (20 log10|S21|), return_loss_db\n"
    "                (-20 log10|S11|), vswr, zin_re and zin_im (the impedance\n"
    "                the source sees past Rs, ohms), then s11_re, s11_im, s21_re,\n"
    "                s21_im, s22_re and s22_im, referred to Rs and RL; the filter\n"
    "                is the two-port between node 1's one resistor Rs and the\n"
    "                output node's one resistor RL to ground\n"
    "  --touchstone OUT.s2p\n"
    "                freq: write the two-port's S-parameters at the CSV's\n"
    "                frequencies as Touchstone 1.0 ('# Hz S RI R OHMS'),\n"
    "                referred to Rs where Rs = RL, else to --reference\n"
    "  --reference OHMS\n"
    "                the Touchstone file's reference resistance (50 by default\n"
    "                where Rs and RL differ): the network between terminations\n"
    "                of OHMS\n"
    "  --port-in NODE  the network's input: the node node 1's resistor leads\n"
    "                to (a check), or 1 to put a source resistor of --rs ohms\n"
    "                in front of node 1\n"
    "  --port-out NODE the network's output instead of the file's output_node\n"
    "  --rs OHMS     the source resistance: replaces the value of node 1's\n"
    "                resistor, or is put in front of node 1 where it has none\n"
    "  --rl OHMS     the load resistance: replaces the value of the output\n"
    "                node's resistor to ground, or adds one where it has none\n"
    "                (the port options change only the S-parameters; OHMS\n"
    "                takes SI prefixes: 4.7k, 1meg)\n"
    "  -h, --help    show this text\n"
    "  --version     show the version\n"
    "Without --csv and -o the CSV goes to standard output. --points, --log and\n"
    "--phase shape only the CSV: with -o they need --csv PATH, and the plot keeps\n"
    "its 1001 linearly spaced points. Messages and warnings go to standard error\n"
    "as FILE:LINE: TEXT; a warning changes no value and no exit status.\n"
    "\n"
    "Exit status: 0 done (check: every FILE clean), 1 a failure or a malformed\n"
    "FILE, 2 a wrong command line, 3 check found warnings but no errors.\n";

constexpr const char* STANDARD_STREAM = "-";   // as FILE, --csv PATH or PLOT
constexpr const char* STDIN_NAME = "<stdin>";  // what messages call FILE "-"
constexpr int MAX_SWEEP_POINTS = 1000000;

struct Request {
  std::string command;  // "freq", "wave" or "check"
  std::vector<std::string> files;
  std::optional<std::string> csv_path;
  std::optional<std::string> plot_path;
  std::optional<PictureFormat> format;  // --format
  bool quiet = false;
  std::optional<int> points;  // --points: the CSV's sweep length
  bool log_sweep = false;     // --log: the CSV's sweep on a logarithmic axis
  bool phase = false;         // --phase: phase and group delay columns
  bool summary = false;       // --summary: the summary on standard output
  std::vector<double> at_hz;  // --at: levels for the summary
  PortRequest two_port;       // --sparams, --touchstone and the ports (sparams_output.h)
  // Any of these: the CSV comes from SweepFrequencies, not the classic sweep.
  bool HasSweepOptions() const { return points || log_sweep || phase || two_port.sparams; }
};

// N of --points: a whole number from 2 to MAX_SWEEP_POINTS, nothing else.
std::optional<int> ParsePoints(const char* text) {
  int value = 0;
  const char* end = text + std::strlen(text);
  const auto [stop, error] = std::from_chars(text, end, value);
  if (error != std::errc() || stop != end || value < 2 || value > MAX_SWEEP_POINTS) {
    return std::nullopt;
  }
  return value;
}

// One line, and where to read more: the help text would bury the problem.
int UsageError(const std::string& problem) {
  std::fprintf(stderr, "kiv: %s (see kiv --help)\n", ToDisplayText(problem).c_str());
  return EXIT_USAGE;
}

// --help and --version: a text that did not reach standard output is a failure.
int PrintInformation(const std::string& text) {
  if (const auto error = WriteStandardOutput(text)) {
    std::fprintf(stderr, "kiv: %s\n", error->c_str());
    return EXIT_COMMAND_FAILED;
  }
  return 0;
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

// The picture of -o (picture_render.h). Standard output has no extension
// to name the format: --format names it.
std::optional<std::string> RenderPlot(const Request& request, int& argc, char** argv,
                                      const std::function<void(DrawingSurface&)>& draw,
                                      std::string& picture) {
  const PictureFormat format =
      request.format ? *request.format : *PictureFormatOf(*request.plot_path);
  return RenderPicture(*request.plot_path, format, argc, argv, draw, picture);
}

int Finish(const std::optional<std::string>& error, MessageSink& messages) {
  if (!error) return 0;
  messages.ShowMessage(*error);
  return EXIT_COMMAND_FAILED;
}

// Puts the picture of -o, the CSV and the summary in place together
// (output_file.h): all are written, or none replaces a file.
int WriteOutputs(const Request& request, const std::optional<std::string>& picture,
                 const std::optional<std::string>& csv, MessageSink& messages,
                 const std::optional<std::string>& summary = std::nullopt,
                 const std::optional<std::string>& touchstone = std::nullopt) {
  OutputSet outputs;
  const auto add = [&](const std::string& path, const std::string& bytes) {
    if (path == STANDARD_STREAM) {
      outputs.AddStandardOutput(bytes);
    } else {
      outputs.Add(path, bytes);
    }
  };
  if (picture) add(*request.plot_path, *picture);
  if (csv) add(request.csv_path.value_or(STANDARD_STREAM), *csv);
  if (summary) outputs.AddStandardOutput(*summary);
  if (touchstone) add(*request.two_port.touchstone_path, *touchstone);
  return Finish(outputs.Commit(), messages);
}

// The file's name in messages.
std::string MessageName(const Request& request) {
  return request.files[0] == STANDARD_STREAM ? STDIN_NAME : request.files[0];
}

// The warning about values that are not finite, once, about the sweep whose
// numbers are written.
void WarnNonFinite(const std::string& name, const CircuitModel& model,
                   std::span<const double> frequencies, std::span<const Complex> attenuations,
                   MessageSink& messages) {
  if (!messages.WantsWarnings()) return;
  if (const auto text = CheckResults(model, frequencies, attenuations)) {
    messages.ShowWarning({name, 0, *text, "", ""});
  }
}

// The frequencies of the CSV shaped by --points and --log.
std::vector<double> ShapedFrequencies(const Request& request, const CircuitModel& model) {
  return SweepFrequencies(model.f_min, model.f_max, request.points.value_or(FREQUENCY_POINTS),
                          request.log_sweep ? SweepScale::kLogarithmic : SweepScale::kLinear);
}

// The summary's sweep: --points and --log if given, else the view's
// default, logarithmic wherever the range allows.
std::vector<double> SummaryFrequencies(const Request& request, const CircuitModel& model) {
  const bool positive = model.f_min > 0.0 && model.f_max > model.f_min &&
                        std::isfinite(model.f_min) && std::isfinite(model.f_max);
  const bool log = request.log_sweep || (!request.points && positive);
  return SweepFrequencies(model.f_min, model.f_max, request.points.value_or(FREQUENCY_POINTS),
                          log ? SweepScale::kLogarithmic : SweepScale::kLinear);
}

// Bit for bit the same frequencies: then one sweep serves both outputs.
bool SameFrequencies(std::span<const double> a, std::span<const double> b) {
  return a.size() == b.size() &&
         (a.empty() || std::memcmp(a.data(), b.data(), a.size_bytes()) == 0);
}

// The warning about a response whose numbers are written.
void WarnNonFinite(const std::string& name, const CircuitModel& model,
                   std::span<const ResponsePoint> response, MessageSink& messages) {
  if (!messages.WantsWarnings()) return;
  if (const auto text = CheckResults(model, response)) {
    messages.ShowWarning({name, 0, *text, "", ""});
  }
}

// The CSV of a sweep shaped by --points, --log and --phase. A response
// already computed at exactly these frequencies (the summary's) is written
// as it is rather than solved again.
std::string ShapedFrequencyCsv(const Request& request, const CircuitModel& model,
                               CircuitStructure& structure, MessageSink& messages,
                               const std::vector<ResponsePoint>* computed = nullptr) {
  const auto frequencies = ShapedFrequencies(request, model);
  if (request.phase) {
    std::vector<ResponsePoint> response;
    if (computed == nullptr) response = ComputeFrequencyResponse(model, frequencies);
    const std::vector<ResponsePoint>& written = computed != nullptr ? *computed : response;
    WarnNonFinite(MessageName(request), model, written, messages);
    return FrequencyResponseCsv(written);
  }
  std::vector<Complex> attenuations(frequencies.size());
  if (computed != nullptr) {
    for (std::size_t i = 0; i < attenuations.size(); ++i) {
      attenuations[i] = (*computed)[i].attenuation;
    }
  } else {
    ProgressLine progress(STDERR_FILENO);
    MakeAttenuationBatch(structure, progress.Callback())(frequencies, attenuations);
  }
  WarnNonFinite(MessageName(request), model, frequencies, attenuations, messages);
  return FrequencyCsv(frequencies, attenuations, model.gain_hosei);
}

// The summary's text and the response it was computed from.
std::string SummaryText(const Request& request, const CircuitModel& model,
                        CircuitStructure& structure, std::vector<ResponsePoint>& sweep) {
  const auto frequencies = SummaryFrequencies(request, model);
  std::vector<ResponseSample> refined;
  sweep = ComputeFrequencyResponse(model, frequencies, refined, {}, nullptr, &structure);
  return ResponseSummaryText(SummarizeResponse(model, sweep, request.at_hz, 3.0, nullptr, {},
                                               std::move(refined), &structure));
}

// Each output costs its own sweep only: the classic 1001 points (with the
// plot's starting point) for the plot and the default CSV, the shaped
// sweep for --points, --log and --phase, the summary's for --summary; the
// summary and a shaped CSV at the same frequencies share theirs.
int RunFrequency(const Request& request, CircuitModel& model, CircuitStructure& structure,
                 MessageSink& messages, int& argc, char** argv) {
  const bool positive_range = model.f_min > 0.0 && model.f_max > 0.0 &&
                              std::isfinite(model.f_min) && std::isfinite(model.f_max);
  if (request.log_sweep && !positive_range) {
    return UsageError("--log needs f_min and f_max above 0; the file has f_min " +
                      FormatCsvNumber(model.f_min) + ", f_max " + FormatCsvNumber(model.f_max));
  }
  // The summary takes the CSV's place on standard output unless --csv names a file.
  const bool csv_wanted = request.csv_path || (!request.plot_path && !request.summary);
  const bool classic_csv = csv_wanted && !request.HasSweepOptions();
  const bool shaped_csv = csv_wanted && request.HasSweepOptions();

  const auto frequencies = FrequencyPlotFrequencies(model);
  std::vector<Complex> results;
  ProgressLine progress(STDERR_FILENO);
  const AttenuationBatch batch = MakeAttenuationBatch(structure, progress.Callback());
  // The warning on the classic CSV alone: the CSV is formatted while the
  // causes of the points that are not finite are looked at, and the warning
  // is shown before anything is written. With other outputs it is shown at
  // once, before their own messages.
  const bool csv_alone = classic_csv && !request.plot_path && !request.summary &&
                         !request.two_port.touchstone_path && messages.WantsWarnings();
  std::optional<std::string> csv;
  std::optional<std::string> csv_warning;
  if (request.plot_path || classic_csv) {
    results.resize(frequencies.size());
    batch(frequencies, results);
    // The plot's sweep, unless a shaped CSV is written: then that one's.
    const std::span<const double> shown_frequencies = std::span(frequencies).subspan(1);
    const std::span<const Complex> shown_results = std::span(results).subspan(1);
    if (csv_alone) {
      csv_warning = CheckResults(model, shown_frequencies, shown_results,
                                 [&] {
                                   csv = FrequencyCsv(model, std::span<const Complex>(
                                                                 results.data() + 1, FREQUENCY_POINTS));
                                 });
    } else if (!request.HasSweepOptions()) {
      WarnNonFinite(MessageName(request), model, shown_frequencies, shown_results, messages);
    }
  }

  std::optional<std::string> picture;
  if (request.plot_path) {
    const AttenuationBatch cached = PrecomputedBatch(frequencies, results, batch);
    std::optional<std::string> notice;
    std::string bytes;
    const auto failure = RenderPlot(
        request, argc, argv,
        [&](DrawingSurface& surface) {
          notice = DrawFrequencyResponse(surface, model, cached).notice;
        },
        bytes);
    if (notice) messages.ShowMessage(*notice);
    if (failure) return Finish(failure, messages);
    picture = std::move(bytes);
  }
  std::optional<std::string> summary;
  std::vector<ResponsePoint> summary_sweep;
  if (request.summary) {
    try {
      summary = SummaryText(request, model, structure, summary_sweep);
    } catch (const std::bad_alloc&) {
      return Finish("not enough memory for the summary", messages);
    }
    // No other sweep is written: the warning is about the summary's.
    if (!request.plot_path && !csv_wanted) {
      WarnNonFinite(MessageName(request), model, summary_sweep, messages);
    }
  }
  // The CSV's sweep: the classic one's frequencies unless --points or --log.
  const auto csv_frequencies =
      SweepFrequencies(model.f_min, model.f_max, request.points.value_or(FREQUENCY_POINTS),
                       request.log_sweep ? SweepScale::kLogarithmic : SweepScale::kLinear);
  std::optional<std::string> touchstone;
  if (request.two_port.touchstone_path) {
    if (const auto error = AddTwoPortOutputs(request.two_port, model, csv_frequencies,
                                             MessageName(request), nullptr, &touchstone)) {
      return Finish(error, messages);
    }
  }
  if (request.summary && !csv_wanted) {
    return WriteOutputs(request, picture, std::nullopt, messages, summary, touchstone);
  }
  if (shaped_csv) {
    const bool shared = request.summary && SameFrequencies(SummaryFrequencies(request, model),
                                                           ShapedFrequencies(request, model));
    try {
      csv = ShapedFrequencyCsv(request, model, structure, messages,
                               shared ? &summary_sweep : nullptr);
      if (request.two_port.sparams) {
        if (const auto error = AddTwoPortOutputs(request.two_port, model, csv_frequencies,
                                                 MessageName(request), &*csv, nullptr)) {
          return Finish(error, messages);
        }
      }
    } catch (const std::bad_alloc&) {
      return Finish("not enough memory for a sweep of " +
                        std::to_string(request.points.value_or(FREQUENCY_POINTS)) + " points",
                    messages);
    }
  } else if (classic_csv && !csv) {
    const std::span<const Complex> sweep(results.data() + 1, FREQUENCY_POINTS);
    csv = FrequencyCsv(model, sweep);
  }
  if (csv_warning) messages.ShowWarning({MessageName(request), 0, *csv_warning, "", ""});
  return WriteOutputs(request, picture, csv, messages, summary, touchstone);
}

int RunWaveform(const Request& request, CircuitModel& model, CircuitStructure& structure,
                MessageSink& messages, int& argc, char** argv) {
  const CommandStep checked = CheckWaveformInput(model, messages, MessageName(request));
  if (checked.end == CommandEnd::kExitProcess) return checked.exit_status;
  if (checked.end == CommandEnd::kStop) return EXIT_COMMAND_FAILED;

  ProgressLine progress(STDERR_FILENO);
  const AttenuationBatch batch = MakeAttenuationBatch(structure, progress.Callback());
  std::optional<std::string> picture;
  if (request.plot_path) {
    // Drawing the plot runs the transform and leaves its result in the model.
    std::optional<std::string> notice;
    std::string bytes;
    const auto failure = RenderPlot(
        request, argc, argv,
        [&](DrawingSurface& surface) {
          notice = DrawWaveformResponse(surface, model, batch).notice;
        },
        bytes);
    if (notice) messages.ShowMessage(*notice);
    if (failure) return Finish(failure, messages);
    picture = std::move(bytes);
  } else {
    RunSpectralTransform(model, batch);
  }
  std::optional<std::string> csv;
  if (request.csv_path || !request.plot_path) csv = WaveformCsv(model);
  return WriteOutputs(request, picture, csv, messages);
}

// Reads FILE ("-": standard input) and shows its messages and warnings;
// the structure keeps the analysis they made, if any, for the sweeps.
CommandStep Load(const std::string& file, CircuitModel& model, MessageSink& messages,
                 CheckedUse use, CircuitStructure* structure = nullptr) {
  if (file != STANDARD_STREAM) {
    return LoadCircuit(file, model, messages, use, OpenPolicy::kAnyFile, structure);
  }
  const ReadResult read = ReadCircuit(FileByteSource(stdin), model);
  return FinishLoading(STDIN_NAME, read, model, messages, use, structure);
}

// kiv check: every file read into a fresh model, nothing computed.
int RunCheck(const Request& request) {
  bool errors = false;
  bool warnings = false;
  for (const std::string& file : request.files) {
    StderrSink messages;
    auto model = NewCircuitModel();
    const CommandStep loaded = Load(file, *model, messages, CheckedUse::kAny);
    errors = errors || loaded.end != CommandEnd::kContinue;
    warnings = warnings || messages.warning_count() > 0;
  }
  if (errors) return EXIT_COMMAND_FAILED;
  return warnings ? EXIT_CHECK_WARNINGS : 0;
}

}  // namespace

bool WantsCommandLine(int argc) { return argc > 1; }

std::optional<std::vector<std::string>> AnalysisViewFiles(int argc, char** argv) {
  if (argc < 2) return std::nullopt;
  const std::string first = argv[1];
  if (first == "freq" || first == "wave" || first == "check" || first == "design" ||
      first == "renumber" || first == "export" || first == "import" || first == "tolerance" ||
      first == "sensitivity") {
    return std::nullopt;
  }
  // A bare word that names no file is a mistyped command ("kiv frq x.kiv"),
  // which the command line reports, rather than a file to open.
  const bool word =
      std::all_of(first.begin(), first.end(), [](char c) { return c >= 'a' && c <= 'z'; });
  if (word && access(first.c_str(), F_OK) != 0) return std::nullopt;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] == '-') return std::nullopt;
    files.emplace_back(argv[i]);
  }
  return files;
}

int RunCommandLine(int& argc, char** argv) {
  // kiv design has options of its own.
  if (argc > 1 && std::strcmp(argv[1], "design") == 0) return RunDesignCommand(argc, argv);
  if (argc > 1 && std::strcmp(argv[1], "renumber") == 0) return RunRenumberCommand(argc, argv);
  if (argc > 1 && std::strcmp(argv[1], "export") == 0) return RunExportCommand(argc, argv);
  if (argc > 1 && std::strcmp(argv[1], "import") == 0) return RunImportCommand(argc, argv);
  if (argc > 1 && std::strcmp(argv[1], "tolerance") == 0) return RunToleranceCommand(argc, argv);
  if (argc > 1 && std::strcmp(argv[1], "sensitivity") == 0) {
    return RunSensitivityCommand(argc, argv);
  }
  enum Option {
    kHelp = 'h',
    kPlot = 'o',
    kQuiet = 'q',
    kVersion = 256,
    kCsv,
    kFormat,
    kPoints,
    kLog,
    kPhase,
    kSummary,
    kAt,
    kSparams,
    kTouchstone,
    kReference,
    kPortIn,
    kPortOut,
    kSourceOhms,
    kLoadOhms
  };
  const option options[] = {
      {"help", no_argument, nullptr, kHelp},
      {"version", no_argument, nullptr, kVersion},
      {"csv", required_argument, nullptr, kCsv},
      {"output", required_argument, nullptr, kPlot},
      {"format", required_argument, nullptr, kFormat},
      {"quiet", no_argument, nullptr, kQuiet},
      {"points", required_argument, nullptr, kPoints},
      {"log", no_argument, nullptr, kLog},
      {"phase", no_argument, nullptr, kPhase},
      {"summary", no_argument, nullptr, kSummary},
      {"at", required_argument, nullptr, kAt},
      {"sparams", no_argument, nullptr, kSparams},
      {"touchstone", required_argument, nullptr, kTouchstone},
      {"reference", required_argument, nullptr, kReference},
      {"port-in", required_argument, nullptr, kPortIn},
      {"port-out", required_argument, nullptr, kPortOut},
      {"rs", required_argument, nullptr, kSourceOhms},
      {"rl", required_argument, nullptr, kLoadOhms},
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
  std::optional<std::string> format_name;
  for (;;) {
    const int previous = optind == 0 ? 1 : optind;
    const int c = getopt_long(argc, argv, "-:ho:q", options, nullptr);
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
      case kFormat:
        format_name = optarg;
        break;
      case kQuiet:
        request.quiet = true;
        break;
      case kPoints:
        request.points = ParsePoints(optarg);
        if (!request.points) {
          return UsageError("--points takes a whole number from 2 to " +
                            std::to_string(MAX_SWEEP_POINTS) + ", not '" + DisplayName(optarg) +
                            "'");
        }
        break;
      case kLog:
        request.log_sweep = true;
        break;
      case kPhase:
        request.phase = true;
        break;
      case kSummary:
        request.summary = true;
        break;
      case kAt: {
        const std::string list = optarg;
        std::size_t begin = 0;
        for (;;) {
          const std::size_t comma = list.find(',', begin);
          const std::string item = list.substr(begin, comma - begin);
          const SiQuantity f = ParseSiQuantity(item, "Hz", "frequency");
          if (!f.ok()) return UsageError("--at: " + f.error);
          request.at_hz.push_back(f.value);
          if (comma == std::string::npos) break;
          begin = comma + 1;
        }
        break;
      }
      case kSparams:
        request.two_port.sparams = true;
        break;
      case kTouchstone:
        request.two_port.touchstone_path = optarg;
        break;
      case kPortIn:
      case kPortOut: {
        const std::optional<int> node = ParsePortNode(optarg);
        if (!node) {
          return UsageError(std::string(c == kPortIn ? "--port-in" : "--port-out") +
                            " takes a node number from 0 to 999, not '" + DisplayName(optarg) +
                            "'");
        }
        (c == kPortIn ? request.two_port.ports.input_node : request.two_port.ports.output_node) =
            node;
        break;
      }
      case kReference:
      case kSourceOhms:
      case kLoadOhms: {
        const char* name = c == kReference ? "--reference" : c == kSourceOhms ? "--rs" : "--rl";
        const SiQuantity ohms = ParseSiQuantity(optarg, "ohm", "resistance");
        if (!ohms.ok()) return UsageError(std::string(name) + ": " + ohms.error);
        (c == kReference    ? request.two_port.reference_ohms
         : c == kSourceOhms ? request.two_port.ports.source_ohms
                            : request.two_port.ports.load_ohms) = ohms.value;
        break;
      }
      case ':':
        return UsageError("missing value after '" + DisplayName(argv[previous]) + "'");
      default:
        return UsageError("unknown option '" + DisplayName(argv[previous]) + "'");
    }
  }
  for (; optind < argc; ++optind) positional.emplace_back(argv[optind]);  // after "--"
  if (help) return PrintInformation(USAGE);
  if (version) return PrintInformation(std::string("kiv ") + KIV_VERSION + "\n");
  if (positional.empty()) return UsageError("no command given");
  request.command = positional[0];
  if (request.command != "freq" && request.command != "wave" && request.command != "check") {
    return UsageError("unknown command '" + DisplayName(request.command) + "'");
  }
  request.files.assign(positional.begin() + 1, positional.end());
  if (request.command == "check") {
    if (request.files.empty()) return UsageError("check needs at least one circuit FILE");
    if (request.csv_path || request.plot_path || format_name || request.HasSweepOptions() ||
        request.summary || !request.at_hz.empty() || request.two_port.touchstone_path) {
      return UsageError("check writes no CSV or picture");
    }
    return RunCheck(request);
  }
  if (request.files.size() != 1) return UsageError("expected exactly one circuit FILE");
  if (csv_count > 1 || plot_count > 1) return UsageError("--csv and -o may each be given once");
  const bool phase_or_sweep = request.points || request.log_sweep || request.phase;
  if (request.HasSweepOptions() && request.command != "freq") {
    return UsageError(phase_or_sweep ? "--points, --log and --phase belong to kiv freq"
                                     : "--sparams and --touchstone belong to kiv freq");
  }
  if (request.summary && request.command != "freq") {
    return UsageError("--summary belongs to kiv freq");
  }
  if (!request.at_hz.empty() && !request.summary) return UsageError("--at needs --summary");
  if (request.two_port.Wanted() && request.command != "freq") {
    return UsageError("--sparams and --touchstone belong to kiv freq");
  }
  if (request.two_port.NamesPorts() && !request.two_port.Wanted()) {
    return UsageError("--port-in, --port-out, --rs and --rl need --sparams or --touchstone");
  }
  if (request.two_port.sparams && request.summary && !request.csv_path) {
    return UsageError("--sparams adds columns to the CSV: give --csv PATH with --summary");
  }
  if (request.two_port.reference_ohms && !request.two_port.touchstone_path) {
    return UsageError("--reference needs --touchstone");
  }
  if (request.two_port.touchstone_path && *request.two_port.touchstone_path == STANDARD_STREAM &&
      (request.summary || (request.csv_path && *request.csv_path == STANDARD_STREAM) ||
       (request.plot_path && *request.plot_path == STANDARD_STREAM) ||
       (!request.csv_path && !request.plot_path))) {
    return UsageError("--touchstone - needs standard output to itself: give --csv and -o files");
  }
  if (request.summary && request.csv_path && *request.csv_path == STANDARD_STREAM) {
    return UsageError("--summary writes to standard output: give --csv a file");
  }
  if (request.summary && request.plot_path && *request.plot_path == STANDARD_STREAM) {
    return UsageError("--summary writes to standard output: give -o a file");
  }
  if (request.HasSweepOptions() && request.plot_path && !request.csv_path) {
    return UsageError(phase_or_sweep
                          ? "--points, --log and --phase shape the CSV: give --csv PATH with -o"
                          : "--sparams shapes the CSV: give --csv PATH with -o");
  }
  if (format_name) {
    request.format = PictureFormatNamed(*format_name);
    if (!request.format) return UsageError("--format must be png, svg or pdf");
    if (!request.plot_path) return UsageError("--format needs -o");
  }
  if (request.plot_path && *request.plot_path == STANDARD_STREAM) {
    if (!request.format) return UsageError("-o - needs --format png, svg or pdf");
    if (request.csv_path && *request.csv_path == STANDARD_STREAM) {
      return UsageError("--csv - and -o - cannot both use standard output");
    }
  } else if (request.plot_path) {
    const std::optional<PictureFormat> named = PictureFormatOf(*request.plot_path);
    if (!named) return UsageError("the plot file must end in .png, .svg or .pdf");
    if (request.format && request.format != named) {
      return UsageError("--format " + DisplayName(*format_name) +
                        " differs from the plot file's extension");
    }
  }
  const bool csv_wanted = request.csv_path || (!request.plot_path && !request.summary);
  const std::optional<std::string> csv_output =
      csv_wanted ? std::optional(request.csv_path.value_or("-")) : std::nullopt;
  if (const auto clash = FindOutputClash(request.files[0], csv_output, request.plot_path)) {
    std::fprintf(stderr, "kiv: %s\n", ToDisplayText(*clash).c_str());
    return EXIT_USAGE;
  }
  if (const auto& touchstone = request.two_port.touchstone_path) {
    for (const auto& other : {csv_output, request.plot_path}) {
      if (const auto clash = FindOutputClash(request.files[0], touchstone, other)) {
        std::fprintf(stderr, "kiv: %s\n", ToDisplayText(*clash).c_str());
        return EXIT_USAGE;
      }
    }
  }

  StderrSink messages(request.quiet);
  auto model = NewCircuitModel();
  const CheckedUse use = request.command == "freq" ? CheckedUse::kFrequency : CheckedUse::kWaveform;
  // One structure analysis for the request: the warnings' and the sweeps'.
  CircuitStructure structure(*model);
  const CommandStep loaded = Load(request.files[0], *model, messages, use, &structure);
  if (loaded.end == CommandEnd::kExitProcess) return loaded.exit_status;
  if (loaded.end == CommandEnd::kStop) return EXIT_COMMAND_FAILED;
  return request.command == "freq"
             ? RunFrequency(request, *model, structure, messages, argc, argv)
             : RunWaveform(request, *model, structure, messages, argc, argv);
}

}  // namespace kiv
