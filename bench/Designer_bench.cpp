// The designer window with a large module: opening a data module of 10,000
// components (9,999 tables and an opener that lists every other one) in the
// designer, from the package load to the window shown, and showing the
// opener's Tables To Open dialog for it through the Qt backend, from the
// verb to the dialog on screen and closed. Each is meant to stay under
// 300 ms. Run off screen; the package is the built Korvane.so.
//
// Then the interactive actions on that module, each meant to stay within
// one frame at 60 Hz (16 ms), the refresh that follows included: selecting
// one component, moving the selection, editing a property in the panel,
// undo, redo, and pasting 100 components; and the memory that an undo
// history of 1,000 steps keeps (meant to stay under 10 MB).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <QApplication>
#include <QUndoStack>
#include <fstream>

#include "host/designer/Clipboard.h"
#include "host/designer/DesignerWindow.h"
#include "host/designer/OffscreenApplication.h"
#include "platform/controls/Forms.h"
#include "platform/controls/ListBox.h"

namespace {

using korvane::designer::TDesignerSession;
using korvane::designer::TDesignerWindow;

// A text form file of N components, every other table in the opener's list.
std::string WriteModule(int N) {
  const std::string path =
      (std::filesystem::temp_directory_path() / ("Designer_bench_" + std::to_string(N) + ".dfm"))
          .string();
  std::ofstream out(path);
  out << "object BigData: TDataModule\n  Left = 0\n  Top = 0\n  Height = 600\n  Width = 800\n";
  for (int i = 0; i < N - 1; ++i) {
    out << "  object Table" << i << ": TTable\n    TableName = 't" << i
        << "'\n    Left = " << 24 + (i % 40) * 80 << "\n    Top = " << 72 + (i / 40) * 56
        << "\n  end\n";
  }
  out << "  object VYXKorvane1: TVYXKorvane\n    Tables = <";
  for (int i = 0; i < N - 1; i += 2)
    out << "\n      item\n        TableToOpen = Table" << i << "\n      end";
  out << ">\n    Left = 24\n    Top = 16\n  end\nend\n";
  return path;
}

void BM_OpenModuleInDesigner(benchmark::State& state) {
  const std::string file = WriteModule(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto session = std::make_unique<TDesignerSession>(KORVANE_PACKAGE_MODULE);
    session->Load({file});
    auto window = std::make_unique<TDesignerWindow>(*session);
    window->ShowNow();
    benchmark::DoNotOptimize(window->CurrentView()->ItemCount());
    state.PauseTiming();
    window.reset();
    session.reset();
    state.ResumeTiming();
  }
  state.counters["components"] = static_cast<double>(state.range(0));
}

void BM_ShowTablesDialog(benchmark::State& state) {
  const std::string file = WriteModule(static_cast<int>(state.range(0)));
  TDesignerSession session(KORVANE_PACKAGE_MODULE);
  session.Load({file});
  TDesignerWindow window(session);
  window.ShowNow();
  TComponent* opener = korvane::designer::FirstOpener(window.CurrentView()->Module().Root.get());
  int rows = 0;
  for (auto _ : state) {
    korvane::PushModalScript([&rows](TCustomForm& Form) {
      rows = dynamic_cast<TListBox*>(Form.FindComponent("lstTablesNotOpen"))->Items()->Count();
      Form.SetModalResult(mrCancel);
    });
    window.EditComponent(opener);
    benchmark::DoNotOptimize(rows);
  }
  state.counters["components"] = static_cast<double>(state.range(0));
  state.counters["not_to_open"] = rows;
}

// A designer window over the large module, shown, for the actions.
struct TLargeModule {
  explicit TLargeModule(int N) : Session(KORVANE_PACKAGE_MODULE) {
    Session.Load({WriteModule(N)});
    Window = std::make_unique<TDesignerWindow>(Session);
    Window->ShowError = [](const std::string& Message) {
      throw std::runtime_error("unexpected error: " + Message);
    };
    Window->ShowNow();
  }
  TComponent* Find(const std::string& Name) const {
    return Window->CurrentView()->Module().Root->FindComponent(Name);
  }
  TDesignerSession Session;
  std::unique_ptr<TDesignerWindow> Window;
};

void Settle() {
  QApplication::processEvents();
}

void BM_SelectOne(benchmark::State& state) {
  TLargeModule m(static_cast<int>(state.range(0)));
  int i = 0;
  for (auto _ : state) {
    m.Window->SelectComponent(m.Find("Table" + std::to_string(i++ % 100)));
    Settle();
  }
}

void BM_MoveSelection(benchmark::State& state) {
  TLargeModule m(static_cast<int>(state.range(0)));
  m.Window->SelectComponent(m.Find("Table5"));
  int dx = 1;
  for (auto _ : state) {
    m.Window->MoveSelection(dx, 0);
    dx = -dx;
    Settle();
  }
}

void BM_EditProperty(benchmark::State& state) {
  TLargeModule m(static_cast<int>(state.range(0)));
  m.Window->SelectComponent(m.Find("Table5"));
  Settle();
  auto& panel = m.Window->PropertiesPanel();
  int tag = 0;
  for (auto _ : state) {
    panel.SetValue(*panel.EditorOf(panel.FindRow("Tag")), std::to_string(++tag));
    Settle();
  }
}

// Undo and redo of a move, timed apart.
void BM_UndoRedo(benchmark::State& state) {
  TLargeModule m(static_cast<int>(state.range(0)));
  m.Window->SelectComponent(m.Find("Table5"));
  m.Window->MoveSelection(3, 0);
  Settle();
  const bool undo = state.range(1) == 0;
  // Each timed part ends with the refresh its step asks for; the other
  // part's refresh is not timed.
  for (auto _ : state) {
    if (!undo) {
      state.PauseTiming();
      m.Window->Undo();
      Settle();
      state.ResumeTiming();
      m.Window->Redo();
      Settle();
    } else {
      m.Window->Undo();
      Settle();
      state.PauseTiming();
      m.Window->Redo();
      Settle();
      state.ResumeTiming();
    }
  }
  state.SetLabel(undo ? "undo" : "redo");
}

void BM_Paste100(benchmark::State& state) {
  TLargeModule m(static_cast<int>(state.range(0)));
  korvane::designer::TModuleView& view = *m.Window->CurrentView();
  TComponent* root = view.Module().Root.get();
  std::vector<TComponent*> tables;
  for (int i = 0; i < 100; ++i)
    tables.push_back(root->FindComponent("Table" + std::to_string(i)));
  const std::string text = korvane::designer::ComponentsText(
      korvane::designer::TModuleState::Capture(view.Module()), root, tables);
  for (auto _ : state) {
    m.Window->PasteText(text);
    Settle();
    state.PauseTiming();
    m.Window->Undo();
    Settle();
    state.ResumeTiming();
  }
}

// The parts of each step: taking the module's state, and showing the
// module again.
void BM_CaptureState(benchmark::State& state) {
  TLargeModule m(static_cast<int>(state.range(0)));
  for (auto _ : state)
    benchmark::DoNotOptimize(
        korvane::designer::TModuleState::Capture(m.Window->CurrentView()->Module()).PieceCount());
}

void BM_RebuildView(benchmark::State& state) {
  TLargeModule m(static_cast<int>(state.range(0)));
  m.Window->SelectComponent(m.Find("Table5"));
  for (auto _ : state) {
    m.Window->CurrentView()->Rebuild();
    m.Window->PropertiesPanel().Refresh();
  }
}

// 1,000 steps of moves and property edits; what the history keeps.
void BM_UndoHistoryMemory(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    TLargeModule m(static_cast<int>(state.range(0)));
    auto& panel = m.Window->PropertiesPanel();
    state.ResumeTiming();
    for (int i = 0; i < 1000; ++i) {
      m.Window->SelectComponent(m.Find("Table" + std::to_string(i % 500)));
      if (i % 2)
        m.Window->MoveSelection(1, 1);
      else
        panel.SetValue(*panel.EditorOf(panel.FindRow("Tag")), std::to_string(i));
    }
    state.PauseTiming();
    state.counters["steps"] = m.Window->CurrentView()->UndoStack().count();
    state.counters["history_MB"] =
        static_cast<double>(m.Window->HistoryBytes(*m.Window->CurrentView())) / (1024.0 * 1024.0);
    m.Window.reset();
    state.ResumeTiming();
  }
}

BENCHMARK(BM_CaptureState)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RebuildView)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelectOne)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MoveSelection)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditProperty)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UndoRedo)->Args({10000, 0})->Args({10000, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Paste100)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UndoHistoryMemory)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenModuleInDesigner)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowTablesDialog)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  const korvane::designer::TOffscreenApplication app;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
