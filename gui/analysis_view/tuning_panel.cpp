#include "gui/analysis_view/tuning_panel.h"

#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QTableWidget>
#include <QUndoCommand>
#include <QUndoStack>
#include <QVBoxLayout>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "analysis/element_sensitivity.h"
#include "analysis/nodal_solver.h"
#include "analysis/response_refinement.h"
#include "analysis/sparse_structure.h"
#include "gui/analysis_view/si_units.h"
#include "io/output_file.h"
#include "io/si_quantity.h"
#include "model/circuit_reader.h"
#include "model/new_circuit_model.h"
#include "model/tuned_file_text.h"
#include "tolerance/element_tolerances.h"

namespace kiv {
namespace {

enum Column { kName, kValue, kLevel, kPhase, kDelay, kColumnCount };
constexpr int VALUE_DIGITS = 6;  // significant digits of a value shown
constexpr int SENSITIVITY_DIGITS = 3;
constexpr int SETTLE_DELAY_MS = 250;   // after the last change
constexpr int WIDTH_SAMPLE_ROWS = 50;  // rows that set the columns' widths

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The slider's ends: whole 1 % steps within the ±50 % range.
int LowestStep() {
  return static_cast<int>(
      std::ceil(std::log(TuningPanel::LOWEST_FACTOR) / std::log(TuningPanel::STEP_FACTOR)));
}
int HighestStep() {
  return static_cast<int>(
      std::floor(std::log(TuningPanel::HIGHEST_FACTOR) / std::log(TuningPanel::STEP_FACTOR)));
}

QString UnitOf(std::int32_t kind) {
  switch (kind) {
    case ELEMENT_INDUCTOR:
      return QStringLiteral("H");
    case ELEMENT_CAPACITOR:
      return QStringLiteral("F");
    default:
      return QStringLiteral("Ω");
  }
}

bool SameFile(const QString& a, const QString& b) {
  const QFileInfo x(a), y(b);
  return x.exists() && y.exists() && x.canonicalFilePath() == y.canonicalFilePath();
}

std::optional<std::string> ReadBytes(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return std::nullopt;
  std::string bytes;
  char buffer[65536];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
    bytes.append(buffer, n);
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) return std::nullopt;
  return bytes;
}

}  // namespace

// ---------------------------------------------------------------- ValueSpinBox

ValueSpinBox::ValueSpinBox(QWidget* parent) : QAbstractSpinBox(parent) {
  setKeyboardTracking(false);
  setAccelerated(true);
  connect(this, &QAbstractSpinBox::editingFinished, this, [this] { Commit(); });
}

void ValueSpinBox::SetRange(double lowest, double highest) {
  lowest_ = lowest;
  highest_ = highest;
}

void ValueSpinBox::SetValue(double value) {
  value_ = value;
  lineEdit()->setText(FormatSi(value, unit_, VALUE_DIGITS));
}

void ValueSpinBox::Clear() { lineEdit()->clear(); }

void ValueSpinBox::stepBy(int steps) {
  const double next = value_ * std::pow(TuningPanel::STEP_FACTOR, steps);
  SetValue(std::clamp(next, lowest_, highest_));
  if (on_edited) on_edited(value_);
}

QAbstractSpinBox::StepEnabled ValueSpinBox::stepEnabled() const {
  if (!isEnabled()) return StepNone;
  StepEnabled enabled = StepNone;
  if (value_ > lowest_) enabled |= StepDownEnabled;
  if (value_ < highest_) enabled |= StepUpEnabled;
  return enabled;
}

QValidator::State ValueSpinBox::validate(QString&, int&) const {
  return QValidator::Intermediate;  // judged whole when editing finishes
}

// A value as the view's other fields take it (M and meg mega), with the
// unit or Ω after it, within the range; anything else shows the value again.
void ValueSpinBox::Commit() {
  QString text = lineEdit()->text().trimmed();
  text.replace(QStringLiteral("Ω"), QString()).replace(QChar(0x03BC), QChar('u'));
  text.replace(QChar(0x00B5), QChar('u'));
  const std::string unit = unit_ == QStringLiteral("Ω") ? "ohm" : unit_.toStdString();
  const SiQuantity typed = ParseSiQuantity(text.trimmed().toStdString(), unit);
  if (!typed.ok() || typed.value < lowest_ || typed.value > highest_ ||
      SameBits(typed.value, value_)) {
    SetValue(value_);
    return;
  }
  SetValue(typed.value);
  if (on_edited) on_edited(value_);
}

// ---------------------------------------------------------------- undo steps

class TuningPanel::ValueCommand : public QUndoCommand {
 public:
  ValueCommand(TuningPanel* panel, AnalysisTrace* trace, int element, double before, double after,
               int drag)
      : panel_(panel),
        trace_(trace),
        element_(element),
        before_(before),
        after_(after),
        drag_(drag) {
    setText(QString::fromStdString(ElementName(*trace->model, element)));
  }
  void redo() override { panel_->Apply(trace_, element_, after_); }
  void undo() override { panel_->Apply(trace_, element_, before_); }
  int id() const override { return 1; }
  // The moves of one slider drag are one step.
  bool mergeWith(const QUndoCommand* other) override {
    const auto* next = static_cast<const ValueCommand*>(other);
    if (drag_ == 0 || next->drag_ != drag_ || next->trace_ != trace_ ||
        next->element_ != element_) {
      return false;
    }
    after_ = next->after_;
    return true;
  }

 private:
  TuningPanel* panel_;
  AnalysisTrace* trace_;
  int element_;
  double before_, after_;
  int drag_;  // the slider drag it belongs to; 0: none
};

// ---------------------------------------------------------------- the panel

TuningPanel::TuningPanel(QWidget* parent)
    : QWidget(parent), cursor_hz_(std::nan("")), undo_(new QUndoStack(this)) {
  trace_box_ = new QComboBox(this);
  connect(trace_box_, &QComboBox::currentIndexChanged, this, [this] { OnTraceChosen(); });

  table_ = new QTableWidget(0, kColumnCount, this);
  table_->setHorizontalHeaderLabels(
      {tr("Element"), tr("Value"), tr("Level"), tr("Phase"), tr("Delay")});
  table_->horizontalHeaderItem(kLevel)->setToolTip(
      tr("Change of the level per unit relative change of the value, at cursor A: a 1 % larger "
         "value moves the level by about a hundredth of this"));
  table_->horizontalHeaderItem(kPhase)->setToolTip(
      tr("Change of the phase per unit relative change of the value, at cursor A"));
  table_->horizontalHeaderItem(kDelay)->setToolTip(
      tr("Change of the group delay per unit relative change of the value, at cursor A"));
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->verticalHeader()->hide();
  // Widths from the first rows, set once per trace: sizing every column to
  // all contents at each step would cost the square of a ladder's elements.
  table_->horizontalHeader()->setResizeContentsPrecision(WIDTH_SAMPLE_ROWS);
  table_->horizontalHeader()->setStretchLastSection(true);
  connect(table_, &QTableWidget::itemSelectionChanged, this, [this] { OnElementSelected(); });

  note_ = new QLabel(this);
  note_->setWordWrap(true);

  slider_ = new QSlider(Qt::Horizontal, this);
  slider_->setRange(LowestStep(), HighestStep());
  slider_->setSingleStep(1);
  slider_->setPageStep(10);
  slider_->setToolTip(tr("Logarithmic, in 1 % steps, from −50 % to +50 % of the file's value"));
  connect(slider_, &QSlider::valueChanged, this, &TuningPanel::OnSliderMoved);
  connect(slider_, &QSlider::sliderPressed, this, [this] {
    dragging_ = true;
    ++drag_;
  });
  connect(slider_, &QSlider::sliderReleased, this, [this] { dragging_ = false; });

  value_box_ = new ValueSpinBox(this);
  value_box_->setToolTip(
      tr("The value: up and down step by 1 %; type a value such as 4.7n or "
         "15u within ±50 % of the file's value"));
  value_box_->on_edited = [this](double value) {
    const int element = SelectedElement();
    if (element >= 0 && !syncing_) SetElementValue(element, value);
  };
  change_ = new QLabel(this);

  // The band edges, the summary and the waveform follow once the value rests.
  settle_timer_.setSingleShot(true);
  settle_timer_.setInterval(SETTLE_DELAY_MS);
  connect(&settle_timer_, &QTimer::timeout, this, [this] { Settle(); });

  auto* undo = new QPushButton(tr("Undo"), this);
  auto* redo = new QPushButton(tr("Redo"), this);
  save_ = new QPushButton(tr("Save as…"), this);
  undo->setEnabled(false);
  redo->setEnabled(false);
  connect(undo, &QPushButton::clicked, undo_, &QUndoStack::undo);
  connect(redo, &QPushButton::clicked, undo_, &QUndoStack::redo);
  connect(undo_, &QUndoStack::canUndoChanged, undo, &QPushButton::setEnabled);
  connect(undo_, &QUndoStack::canRedoChanged, redo, &QPushButton::setEnabled);
  connect(save_, &QPushButton::clicked, this, &TuningPanel::OnSaveAs);
  for (auto [key, slot] : {std::pair{QKeySequence::Undo, &QUndoStack::undo},
                           std::pair{QKeySequence::Redo, &QUndoStack::redo}}) {
    auto* action = new QAction(this);
    action->setShortcut(key);
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(action, &QAction::triggered, undo_, slot);
    addAction(action);
  }

  auto* value_row = new QHBoxLayout;
  value_row->addWidget(value_box_, 1);
  value_row->addWidget(change_);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(undo);
  buttons->addWidget(redo);
  buttons->addStretch(1);
  buttons->addWidget(save_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(trace_box_);
  layout->addWidget(table_, 1);
  layout->addWidget(note_);
  layout->addWidget(slider_);
  layout->addLayout(value_row);
  layout->addLayout(buttons);
  SyncControls();
}

TuningPanel::~TuningPanel() {
  // The stack's commands must not touch the traces as they go.
  undo_->disconnect(this);
}

void TuningPanel::SetTraces(const std::vector<AnalysisTrace*>& traces, int points,
                            SweepScale scale) {
  const bool reshaped = points != points_ || scale != scale_;
  points_ = points;
  scale_ = scale;
  AnalysisTrace* chosen = CurrentTrace();
  bool lost = false;
  for (auto it = sessions_.begin(); it != sessions_.end();) {
    // A reloaded trace is a new object with a new model, even at an old address.
    const bool kept = std::find(traces.begin(), traces.end(), it->first) != traces.end() &&
                      it->first->model.get() == it->second.model;
    if (!kept) {
      it = sessions_.erase(it);
      lost = true;
    } else {
      ++it;
    }
  }
  if (lost) undo_->clear();  // its steps would reach a trace that is gone
  for (auto it = waiting_.begin(); it != waiting_.end();) {
    it = std::find(traces.begin(), traces.end(), *it) == traces.end() ? waiting_.erase(it)
                                                                      : std::next(it);
  }
  // A new sweep shape: the ghost is solved again on it, from the file's values.
  for (auto& [trace, session] : sessions_) {
    if (!reshaped) break;
    CircuitModel& model = *const_cast<AnalysisTrace*>(trace)->model;
    const std::vector<double> tuned(model.element_value.begin(),
                                    model.element_value.begin() + model.element_count);
    std::copy(session.file_values.begin(), session.file_values.end(), model.element_value.begin());
    session.file_sweep =
        SweepTrace(model, points_, scale_, nullptr, {}, {}, session.file_structure.get());
    std::copy(tuned.begin(), tuned.end(), model.element_value.begin());
    if (!const_cast<AnalysisTrace*>(trace)->ghost.empty()) {
      const_cast<AnalysisTrace*>(trace)->ghost = session.file_sweep.sweep;
    }
  }
  const bool same = traces == traces_;
  traces_ = traces;
  if (same) {
    RefreshSensitivities();
    return;
  }
  {
    const QSignalBlocker block(trace_box_);
    trace_box_->clear();
    for (const AnalysisTrace* trace : traces_) trace_box_->addItem(trace->Name());
    const auto kept = std::find(traces_.begin(), traces_.end(), chosen);
    trace_box_->setCurrentIndex(kept == traces_.end() ? (traces_.empty() ? -1 : 0)
                                                      : static_cast<int>(kept - traces_.begin()));
  }
  OnTraceChosen();
}

void TuningPanel::SetCursorFrequency(double frequency_hz) {
  cursor_hz_ = frequency_hz;
  UpdateSensitivities();
}

AnalysisTrace* TuningPanel::CurrentTrace() const {
  const int index = trace_box_->currentIndex();
  return index >= 0 && index < static_cast<int>(traces_.size()) ? traces_[index] : nullptr;
}

int TuningPanel::SelectedElement() const {
  const QList<QTableWidgetItem*> selected = table_->selectedItems();
  return selected.isEmpty() ? -1 : selected.front()->row();
}

double TuningPanel::FileValue(const AnalysisTrace* trace, int element) const {
  const auto session = sessions_.find(trace);
  return session != sessions_.end() ? session->second.file_values[element]
                                    : trace->model->element_value[element];
}

void TuningPanel::OnTraceChosen() {
  FillTable();
  SyncControls();
}

void TuningPanel::FillTable() {
  const QSignalBlocker block(table_);
  table_->clearContents();
  const AnalysisTrace* trace = CurrentTrace();
  const int count = trace ? trace->model->element_count : 0;
  table_->setRowCount(count);
  for (int e = 0; e < count; ++e) {
    auto* name = new QTableWidgetItem(QString::fromStdString(ElementName(*trace->model, e)));
    table_->setItem(e, kName, name);
    for (int column = kValue; column < kColumnCount; ++column) {
      auto* item = new QTableWidgetItem;
      item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      table_->setItem(e, column, item);
    }
  }
  UpdateSensitivities();
  table_->resizeColumnsToContents();
}

// Values and sensitivities of the chosen trace as its model holds them now.
void TuningPanel::UpdateSensitivities() {
  const AnalysisTrace* trace = CurrentTrace();
  if (trace == nullptr || table_->rowCount() != trace->model->element_count) return;
  const CircuitModel& model = *trace->model;
  std::vector<ElementSensitivity> rows(model.element_count);
  const bool at_cursor = std::isfinite(cursor_hz_);
  if (at_cursor) rows = SensitivitySolver(model)(cursor_hz_);
  shown_ = {trace, &model, cursor_hz_, values_changed_};
  for (int e = 0; e < model.element_count; ++e) {
    ShowValue(*trace, e);
    table_->item(e, kLevel)->setText(
        FormatSi(rows[e].level_db, QStringLiteral("dB"), SENSITIVITY_DIGITS));
    table_->item(e, kPhase)->setText(
        FormatSi(rows[e].phase_deg, QStringLiteral("°"), SENSITIVITY_DIGITS));
    table_->item(e, kDelay)->setText(
        FormatSi(rows[e].group_delay_s, QStringLiteral("s"), SENSITIVITY_DIGITS));
  }
  note_->setText(at_cursor ? tr("Sensitivities at cursor A, %1").arg(FormatSi(cursor_hz_, "Hz"))
                           : tr("Set cursor A to see each element's sensitivity there."));
}

// Only when the trace, its values or the cursor changed since the table was
// filled, and not while a live change waits to settle.
void TuningPanel::RefreshSensitivities() {
  const AnalysisTrace* trace = CurrentTrace();
  if (waiting_.count(trace) != 0) return;
  const Shown now{trace, trace ? trace->model.get() : nullptr, cursor_hz_, values_changed_};
  const bool same = now.trace == shown_.trace && now.model == shown_.model &&
                    SameBits(now.cursor_hz, shown_.cursor_hz) &&
                    now.values_changed == shown_.values_changed;
  if (!same) UpdateSensitivities();
}

void TuningPanel::ShowValue(const AnalysisTrace& trace, int element) {
  const double value = trace.model->element_value[element];
  QTableWidgetItem* item = table_->item(element, kValue);
  item->setText(FormatSi(value, UnitOf(trace.model->element_kind[element]), VALUE_DIGITS));
  QFont font = item->font();
  font.setBold(!SameBits(value, FileValue(&trace, element)));
  item->setFont(font);
}

void TuningPanel::OnElementSelected() { SyncControls(); }

// The slider and the spin box show the selected element's value.
void TuningPanel::SyncControls() {
  const AnalysisTrace* trace = CurrentTrace();
  const int element = SelectedElement();
  const double file_value = trace && element >= 0 ? FileValue(trace, element) : std::nan("");
  const bool tunable = std::isfinite(file_value) && file_value > 0.0;
  syncing_ = true;
  slider_->setEnabled(tunable);
  value_box_->setEnabled(tunable);
  save_->setEnabled(trace != nullptr);
  if (tunable) {
    const double value = trace->model->element_value[element];
    value_box_->SetUnit(UnitOf(trace->model->element_kind[element]));
    value_box_->SetRange(file_value * LOWEST_FACTOR, file_value * HIGHEST_FACTOR);
    value_box_->SetValue(value);
    slider_->setValue(
        static_cast<int>(std::lround(std::log(value / file_value) / std::log(STEP_FACTOR))));
    change_->setText(WithMinusSign(QString::asprintf("%+.1f %%", (value / file_value - 1) * 100)));
  } else {
    value_box_->Clear();
    change_->clear();
    if (trace && element >= 0) note_->setText(tr("Only a value above zero can be tuned."));
  }
  syncing_ = false;
}

void TuningPanel::OnSliderMoved(int step) {
  const AnalysisTrace* trace = CurrentTrace();
  const int element = SelectedElement();
  if (syncing_ || trace == nullptr || element < 0) return;
  const double value = step == 0 ? FileValue(trace, element)
                                 : FileValue(trace, element) * std::pow(STEP_FACTOR, step);
  SetElementValue(element, value);
}

void TuningPanel::SetElementValue(int element, double value) {
  AnalysisTrace* trace = CurrentTrace();
  if (trace == nullptr || element < 0 || element >= trace->model->element_count) return;
  const double before = trace->model->element_value[element];
  if (SameBits(before, value)) return;
  undo_->push(new ValueCommand(this, trace, element, before, value, dragging_ ? drag_ : 0));
}

void TuningPanel::Apply(AnalysisTrace* trace, int element, double value) {
  auto session = sessions_.find(trace);
  if (session == sessions_.end()) {
    Session started;
    const CircuitModel& model = *trace->model;
    started.model = &model;
    started.file_values.assign(model.element_value.begin(),
                               model.element_value.begin() + model.element_count);
    started.file_sweep = {trace->sweep, trace->edges, trace->summary};
    started.file_structure = trace->structure;
    if (!FindUnknownElementKind(model) && HasUsableNodes(model)) {
      started.by_element =
          std::make_shared<const SparseStructure>(AnalyseStructureByElement(model));
    }
    session = sessions_.emplace(trace, std::move(started)).first;
  }
  trace->model->element_value[element] = value;
  bool at_file_values = true;
  for (int e = 0; e < trace->model->element_count; ++e) {
    at_file_values =
        at_file_values && SameBits(trace->model->element_value[e], session->second.file_values[e]);
  }
  // Live, the sweep alone on the same frequencies; the band edges and the
  // summary follow once the value rests (their searches are not live, and
  // a ladder's hundreds of edges take longer to lay out than a solve).
  // Whatever solves the trace next (this, the settling, a new sweep, the
  // waveform) takes the trace's analysis: it must hold these values.
  if (at_file_values) {
    trace->structure = session->second.file_structure;
    trace->sweep = session->second.file_sweep.sweep;
    trace->ghost.clear();
  } else {
    trace->structure = TunedStructure(*trace->model, session->second);
    std::vector<double> frequencies;
    frequencies.reserve(trace->sweep.size());
    for (const ResponsePoint& p : session->second.file_sweep.sweep) {
      frequencies.push_back(p.frequency_hz);
    }
    std::vector<ResponseSample> refined;
    trace->sweep = ComputeFrequencyResponse(*trace->model, frequencies, refined, {}, nullptr,
                                            trace->structure.get());
    trace->ghost = session->second.file_sweep.sweep;
  }
  trace->edges = BandEdges{};
  waiting_.insert(trace);
  settle_timer_.start();
  ++values_changed_;
  // The value at once; the sensitivities of a live change once it rests
  // (a solve and a row of text per element), else now.
  const bool current = trace == CurrentTrace() && table_->rowCount() == trace->model->element_count;
  if (current) {
    ShowValue(*trace, element);
    if (element == SelectedElement()) SyncControls();
    if (std::isfinite(cursor_hz_)) {
      note_->setText(tr("Sensitivities at cursor A, %1, of the values before; the new ones "
                        "follow once the value rests")
                         .arg(FormatSi(cursor_hz_, "Hz")));
    }
  }
  emit TraceRetuned();
  if (current) RefreshSensitivities();
}

std::shared_ptr<CircuitStructure> TuningPanel::TunedStructure(const CircuitModel& model,
                                                              const Session& session) {
  if (!session.by_element) return std::make_shared<CircuitStructure>(model);
  auto tuned = std::make_shared<SparseStructure>(*session.by_element);
  tuned->part_value.assign(model.element_value.begin(),
                           model.element_value.begin() + model.element_count);
  return std::make_shared<CircuitStructure>(model, std::move(tuned));
}

void TuningPanel::Settle() {
  for (AnalysisTrace* trace : traces_) {
    if (waiting_.count(trace) == 0) continue;
    const auto session = sessions_.find(trace);
    if (session != sessions_.end()) {
      // Back at the file's values: its own sweep, edges and summary.
      trace->SetSweep(trace->ghost.empty() ? session->second.file_sweep
                                           : SweepTrace(*trace->model, points_, scale_, nullptr, {},
                                                        {}, trace->structure.get()));
    }
    if (trace->model->sample_count > 0) trace->ComputeWaveform();
  }
  waiting_.clear();
  emit TraceRetuned();
  RefreshSensitivities();
}

std::optional<QString> TuningPanel::SaveTunedAs(const QString& path, bool replace_original) {
  const AnalysisTrace* trace = CurrentTrace();
  if (trace == nullptr) return tr("There is no trace to save.");
  if (SameFile(path, trace->path) && !replace_original) {
    return tr("%1 is the trace's own file: choose another name, or confirm replacing it.")
        .arg(QFileInfo(path).fileName());
  }
  const std::optional<std::string> original = ReadBytes(trace->file);
  if (!original) return tr("cannot read %1").arg(trace->path);
  // The text must still be the file the values were tuned from.
  auto read_back = NewCircuitModel();
  const bool reads = ReadCircuitBytes(*original, *read_back).status == ReadStatus::kRead;
  bool same = reads && read_back->element_count == trace->model->element_count;
  std::vector<std::pair<int, double>> changes;
  for (int e = 0; same && e < trace->model->element_count; ++e) {
    same = SameBits(read_back->element_value[e], FileValue(trace, e));
    if (!SameBits(trace->model->element_value[e], FileValue(trace, e))) {
      changes.emplace_back(e, trace->model->element_value[e]);
    }
  }
  if (!same) {
    return tr("%1 has changed since it was read; reload it and tune again.").arg(trace->path);
  }
  std::string error;
  const std::optional<std::string> text = TunedFileText(*original, changes, error);
  if (!text) return QString::fromStdString(error);
  if (const auto failed = WriteOutputFile(FileBytes(path), *text)) {
    return QString::fromStdString(*failed);
  }
  return std::nullopt;
}

void TuningPanel::OnSaveAs() {
  const AnalysisTrace* trace = CurrentTrace();
  if (trace == nullptr) return;
  const QFileInfo info(trace->path);
  const QString suggested =
      info.dir().filePath(info.completeBaseName() + QStringLiteral("-tuned") + ".kiv");
  // The dialog asks before replacing any other file; the original needs its own yes.
  const QString path = QFileDialog::getSaveFileName(this, tr("Save tuned circuit as"), suggested,
                                                    tr("Circuit files (*.kiv);;All files (*)"),
                                                    nullptr, QFileDialog::DontConfirmOverwrite);
  if (path.isEmpty()) return;
  bool replace_original = false;
  if (SameFile(path, trace->path)) {
    replace_original = QMessageBox::question(
                           this, tr("Replace the original?"),
                           tr("Replace %1 with the tuned values? The file is written anew "
                              "in one step; its other lines stay as they are.")
                               .arg(info.fileName()),
                           QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
    if (!replace_original) return;
  } else if (QFileInfo::exists(path) &&
             QMessageBox::question(this, tr("Replace the file?"),
                                   tr("%1 exists. Replace it?").arg(QFileInfo(path).fileName()),
                                   QMessageBox::Yes | QMessageBox::No,
                                   QMessageBox::No) != QMessageBox::Yes) {
    return;
  }
  if (const auto error = SaveTunedAs(path, replace_original)) {
    QMessageBox::warning(this, tr("Save as"), *error);
  }
}

}  // namespace kiv
