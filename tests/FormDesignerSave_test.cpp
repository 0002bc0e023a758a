// The designer core on modules of whole applications: what the program's
// classes cannot hold is kept as stored, and a save writes back only what
// changed, in the file's own style, text or binary.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "platform/controls/ExtCtrls.h"
#include "platform/controls/Forms.h"
#include "platform/controls/StdCtrls.h"
#include "platform/core/Files.h"
#include "platform/data/DBTables.h"
#include "platform/designtime/FormDesigner.h"
#include "runtime/VYXKorvane.h"
#include "tests/support/Files.h"
#include "tests/support/TempDatabase.h"

namespace fs = std::filesystem;
using korvane::TFormModule;
using korvane::TFormModuleOptions;
using korvane::TFormModuleSet;
using korvane::TStoredComponent;
using korvane::test::ReadFile;
using korvane::test::TempDir;

namespace {

const fs::path kDesigning = korvane::test::Fixtures("designing");

std::vector<std::string> Lines(const std::string& Text) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < Text.size()) {
    std::size_t nl = Text.find('\n', at);
    if (nl == std::string::npos)
      nl = Text.size();
    std::string line = Text.substr(at, nl - at);
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    out.push_back(std::move(line));
    at = nl + 1;
  }
  return out;
}

// The lines only one of the texts has, each marked '-' (only in A) or '+'
// (only in B), in order: the longest common subsequence left out.
std::vector<std::string> LineDiff(const std::string& A, const std::string& B) {
  const std::vector<std::string> a = Lines(A), b = Lines(B);
  std::vector<std::vector<int>> lcs(a.size() + 1, std::vector<int>(b.size() + 1));
  for (std::size_t i = a.size(); i-- > 0;)
    for (std::size_t j = b.size(); j-- > 0;)
      lcs[i][j] = a[i] == b[j] ? lcs[i + 1][j + 1] + 1 : std::max(lcs[i + 1][j], lcs[i][j + 1]);
  std::vector<std::string> out;
  std::size_t i = 0, j = 0;
  while (i < a.size() || j < b.size()) {
    if (i < a.size() && j < b.size() && a[i] == b[j]) {
      ++i;
      ++j;
    } else if (j < b.size() && (i == a.size() || lcs[i][j + 1] > lcs[i + 1][j])) {
      out.push_back("+" + b[j++]);
    } else {
      out.push_back("-" + a[i++]);
    }
  }
  return out;
}

class FormDesignerSave : public testing::Test {
 protected:
  FormDesignerSave() {
    korvane::RegisterFormsClasses();
    korvane::RegisterStdCtrlsClasses();
    korvane::RegisterExtCtrlsClasses();
    korvane::RegisterDBTablesClasses();
    korvane::RegisterKorvaneClasses();
  }

  // The fixture in a scratch copy, as text, as a binary stream and as a
  // binary file with its resource header.
  std::vector<std::string> Copies(const std::string& Fixture, const std::string& Encoding = {}) {
    const std::string text = ReadFile(kDesigning / Fixture);
    const std::string stream =
        korvane::ObjectTextToBinary(text, korvane::TTextReadOptions{Fixture, Encoding});
    return {dir.WriteFile(Fixture, text), dir.WriteFile(Fixture + ".bin", stream),
            dir.WriteFile(Fixture + ".res", korvane::WithResourceHeader(stream))};
  }

  TempDir dir;
};

const char* const kFixtures[] = {"UnknownClasses.dfm", "Inherited.dfm", "AdoData.dfm",
                                 "Legacy1252.dfm", "InsidePlaceholders.dfm"};

std::string EncodingOf(const std::string& Fixture) {
  return Fixture == "Legacy1252.dfm" ? "CP1252" : "";
}

TEST_F(FormDesignerSave, EveryShapeReadsAndSavesBackByteForByte) {
  for (const char* fixture : kFixtures) {
    for (const std::string& file : Copies(fixture, EncodingOf(fixture))) {
      const std::string original = ReadFile(file);
      TFormModuleSet modules;
      modules.Load({file},
                   TFormModuleOptions{
                       .Designing = true, .KeepUnknown = false, .Encoding = EncodingOf(fixture)});
      TFormModule& module = *modules.Modules()[0];
      EXPECT_EQ(TFormModuleSet::SavedBytes(module), original) << file;
      // Written whole, the module still holds every component of the file,
      // each at its place (defaults, such as Font.Charset above, are not
      // written whole; the save keeps them).
      if (korvane::DetectFormFormat(original) != korvane::TFormFormat::Text)
        continue;
      const std::string whole = korvane::ObjectBinaryToText(
          korvane::WriteComponentBinary(module.Root.get(), module.StoredClassName), file);
      const std::string read = korvane::ObjectBinaryToText(
          korvane::ObjectTextToBinary(original, {file, EncodingOf(fixture)}), file);
      for (const std::string& line : Lines(read)) {
        const std::string word = line.substr(line.find_first_not_of(' '), 6);
        if (word == "object" || word == "inheri" || word == "inline") {
          EXPECT_NE(whole.find(line + "\n"), std::string::npos) << file << ": " << line;
        }
      }
    }
  }
}

// A header that gives a class alone: a property added to it goes on a line
// of its own after the header, in the file's line ends.
TEST_F(FormDesignerSave, APropertyAddedAfterAHeaderWithoutANameGetsItsOwnLine) {
  const std::string file =
      dir.WriteFile("Plain.dfm", "object TPlain\r\n  Left = 192\r\n  Top = 107\r\nend\r\n");
  {
    TFormModuleSet modules;
    modules.Load({file});
    modules.Modules()[0]->Root->SetTag(7);
    TFormModuleSet::Save(*modules.Modules()[0]);
  }
  EXPECT_EQ(ReadFile(file), "object TPlain\r\n  Tag = 7\r\n  Left = 192\r\n  Top = 107\r\nend\r\n");
  // What follows a header on its own line (a child, here) goes on a line
  // of its own after the added property.
  const std::string glued = dir.WriteFile(
      "Glued.dfm", "inherited frmGlued: TForm [0]object pnlA: TPanel\r\n  end\r\nend\r\n");
  {
    TFormModuleSet modules;
    modules.Load({glued});
    modules.Modules()[0]->Root->SetTag(7);
    TFormModuleSet::Save(*modules.Modules()[0]);
  }
  EXPECT_EQ(
      ReadFile(glued),
      "inherited frmGlued: TForm [0]\r\n  Tag = 7\r\n  object pnlA: TPanel\r\n  end\r\nend\r\n");
}

// A property stored twice in one object (the last one read wins) has no one
// place for an edit: the object is written whole, and the saved file reads
// with the edit, whichever copy the edit would have gone to.
TEST_F(FormDesignerSave, APropertyStoredTwiceIsWrittenWholeWhenEdited) {
  const std::string file =
      dir.WriteFile("Twice.dfm",
                    "object frmTwice: TForm\r\n  Tag = 0\r\n  Left = 1\r\n  Tag = 0\r\n"
                    "  Left = 2\r\nend\r\n");
  {
    TFormModuleSet modules;
    modules.Load({file});
    modules.Modules()[0]->Root->SetTag(7);
    TFormModuleSet::Save(*modules.Modules()[0]);
  }
  TFormModuleSet again;
  again.Load({file});
  EXPECT_EQ(again.Modules()[0]->Root->Tag(), 7);
  EXPECT_EQ(dynamic_cast<TControl*>(again.Modules()[0]->Root.get())->Left(), 2);
}

// An inherited component stored twice (again inside itself, or again in
// another place) would stand in two places at once: its own parent, so that
// a save never ends, or freed twice when the read fails. The file is
// refused at the second one's name.
TEST_F(FormDesignerSave, AnInheritedComponentStoredTwiceIsRefused) {
  const struct {
    const char* inside;
    const char* place;
  } cases[] = {
      {"    inherited lblStreet: TLabel\n"
       "      inherited lblStreet: TLabel\n"
       "      end\n"
       "    end\n",
       "Self.dfm:4:17"},
      {"    inherited lblStreet: TLabel\n"
       "    end\n"
       "    object pnlLater: TPanel\n"
       "      inherited lblStreet: TLabel\n"
       "      end\n"
       "    end\n",
       "Self.dfm:6:17"},
  };
  for (const auto& c : cases) {
    const std::string file =
        dir.WriteFile("Self.dfm", std::string("inherited frmSelf: TfrmSelf\n"
                                              "  inline fraAddress: TfraAddress\n") +
                                      c.inside + "  end\nend\n");
    TFormModuleSet modules;
    try {
      modules.Load({file});
      ADD_FAILURE() << "read: " << c.inside;
    } catch (const Exception& e) {
      EXPECT_NE(
          e.Message().find(std::string(c.place) + ": the inherited component lblStreet is stored "
                                                  "twice"),
          std::string::npos)
          << e.Message();
    }
  }
}

// A resource whose stream is followed by bytes the header does not count:
// the edited stream gets its new size in the header, the bytes after it
// stay.
TEST_F(FormDesignerSave, AResourceHeaderGetsTheEditedStreamsSizeAndKeepsWhatFollows) {
  const std::string stream = ReadFile(Copies("Inherited.dfm")[1]);
  const std::string file =
      dir.WriteFile("Padded.res", korvane::WithResourceHeader(stream) + std::string("\0\0\0", 3));
  {
    TFormModuleSet modules;
    modules.Load({file});
    modules.DesignerOf(*modules.Modules()[0])->SetValue("frmChild.Tag", "7");
    TFormModuleSet::Save(*modules.Modules()[0]);
  }
  const std::string saved = ReadFile(file);
  EXPECT_EQ(saved.substr(saved.size() - 3), std::string("\0\0\0", 3));
  TFormModuleSet again;
  again.Load({file});
  EXPECT_EQ(again.Modules()[0]->Root->Tag(), 7);
}

TEST_F(FormDesignerSave, PlaceholdersKeepClassNamePlaceAndChildren) {
  const std::string file = Copies("UnknownClasses.dfm")[0];
  TFormModuleSet modules;
  modules.Load({file});
  TComponent* root = modules.Modules()[0]->Root.get();
  EXPECT_EQ(modules.Modules()[0]->StoredClassName, "TfrmMain");
  auto* edit = dynamic_cast<TStoredComponent*>(root->FindComponent("edtName"));
  ASSERT_TRUE(edit);
  EXPECT_EQ(edit->StoredClassName(), "TEdit");
  EXPECT_EQ(edit->GetParentComponent(), root->FindComponent("Panel1"));
  // A known control inside a component of a class the program lacks.
  auto* group = dynamic_cast<TStoredComponent*>(root->FindComponent("grpOptions"));
  ASSERT_TRUE(group);
  const korvane::TStoredExtras* extras = korvane::StoredExtrasOf(group);
  ASSERT_TRUE(extras);
  ASSERT_EQ(extras->Children.size(), 1u);
  EXPECT_EQ(extras->Children[0], root->FindComponent("chkFast"));
  // Properties a known class does not hold, and values it refuses.
  auto* label = dynamic_cast<TLabel*>(root->FindComponent("lblHint"));
  ASSERT_TRUE(label);
  EXPECT_EQ(label->Caption(), "Hint");
  auto designer = modules.DesignerOf(*modules.Modules()[0]);
  EXPECT_EQ(designer->Value("lblHint.Transparent"), "True");
  EXPECT_EQ(designer->Value("lblHint.Font.Quality"), "fqClearType");
  EXPECT_EQ(designer->Value("frmMain.Position"), "poMainFormCenter");
  EXPECT_EQ(
      designer->Value("StatusBar1.Panels"),
      "<\n  item\n    Width = 50\n  end\n  item\n    Text = 'Ready'\n    Width = 200\n  end>");
  // A known control that goes leaves the list (an object made later may
  // take its address); one that goes takes what it stores along.
  delete root->FindComponent("chkFast");
  EXPECT_TRUE(extras->Children.empty());
  delete root->FindComponent("Panel1");
  EXPECT_FALSE(root->FindComponent("edtName"));
}

TEST_F(FormDesignerSave, InheritedAndInlineKeepTheirKeywordAndFramesOwnTheirComponents) {
  const std::string file = Copies("Inherited.dfm")[0];
  TFormModuleSet modules;
  modules.Load({file});
  TComponent* root = modules.Modules()[0]->Root.get();
  TComponent* address = root->FindComponent("fraAddress");
  TComponent* billing = root->FindComponent("fraBilling");
  ASSERT_TRUE(address && billing);
  // Two frames of one class each hold a lblStreet of their own.
  EXPECT_NE(address->FindComponent("lblStreet"), nullptr);
  EXPECT_NE(billing->FindComponent("lblStreet"), nullptr);
  TComponent* city = address->FindComponent("fraCity");
  ASSERT_TRUE(city);
  EXPECT_NE(city->FindComponent("edtCity"), nullptr);
  auto designer = modules.DesignerOf(*modules.Modules()[0]);
  designer->SetValue("fraAddress.fraCity.edtCity.Text", "'Springfield'");
  designer->SetValue("fraBilling.lblStreet.Caption", "'Invoice street'");
  designer->Save();
  EXPECT_EQ(LineDiff(ReadFile(kDesigning / "Inherited.dfm"), ReadFile(file)),
            (std::vector<std::string>{"-        Text = ''", "+        Text = 'Springfield'",
                                      "-      Caption = 'Billing street'",
                                      "+      Caption = 'Invoice street'"}));
}

TEST_F(FormDesignerSave, ReferencesToPlaceholdersAreKeptThroughEdits) {
  const std::string file = Copies("AdoData.dfm")[0];
  TFormModuleSet modules;
  modules.Load({file});
  TFormModule& module = *modules.Modules()[0];
  auto* opener = dynamic_cast<TVYXKorvane*>(module.Root->FindComponent("VYXKorvane1"));
  ASSERT_TRUE(opener);
  ASSERT_EQ(opener->Tables()->Count(), 2);
  EXPECT_EQ(opener->Tables()->GetItem(0)->TableToOpen(), nullptr);
  EXPECT_EQ(module.UnresolvedName(opener->Tables()->GetItem(0)), "ADOTable1");
  // The collection rewritten whole still names the placeholder.
  opener->Tables()->Delete(1);
  TFormModuleSet::Save(module);
  EXPECT_EQ(
      LineDiff(ReadFile(kDesigning / "AdoData.dfm"), ReadFile(file)),
      (std::vector<std::string>{"-      end", "-      item", "-        TableToOpen = tblParts"}));
}

TEST_F(FormDesignerSave, SetAddsOneLineAndSettingItBackGivesTheFileBack) {
  for (const char* fixture : kFixtures) {
    for (const std::string& file : Copies(fixture, EncodingOf(fixture))) {
      const std::string original = ReadFile(file);
      std::string root;
      {
        TFormModuleSet modules;
        modules.Load({file},
                     TFormModuleOptions{
                         .Designing = true, .KeepUnknown = false, .Encoding = EncodingOf(fixture)});
        root = modules.Modules()[0]->Root->Name();
        auto designer = modules.DesignerOf(*modules.Modules()[0]);
        designer->SetValue(root + ".Tag", "7");
        designer->Save();
      }
      const std::string edited = ReadFile(file);
      if (korvane::DetectFormFormat(original) == korvane::TFormFormat::Text) {
        EXPECT_EQ(LineDiff(original, edited), std::vector<std::string>{"+  Tag = 7"}) << file;
      }
      {
        TFormModuleSet modules;
        modules.Load({file},
                     TFormModuleOptions{
                         .Designing = true, .KeepUnknown = false, .Encoding = EncodingOf(fixture)});
        auto designer = modules.DesignerOf(*modules.Modules()[0]);
        EXPECT_EQ(designer->Value(root + ".Tag"), "7");
        designer->SetValue(root + ".Tag", "0");
        designer->Save();
      }
      EXPECT_EQ(ReadFile(file), original) << file;
    }
  }
}

TEST_F(FormDesignerSave, EditsAreWrittenInTheFilesOwnStyle) {
  // Older style: doubled quotes, 15 significant digits; line ends CR LF.
  const std::string text =
      "object Old: TDataModule\r\n"
      "  object tblA: TTable\r\n"
      "    TableName = 'it''s'\r\n"
      "  end\r\n"
      "  object Unknown1: TThing\r\n"
      "    Ratio = 1.5\r\n"
      "  end\r\n"
      "end\r\n";
  const std::string file = dir.WriteFile("Old.dfm", text);
  TFormModuleSet modules;
  modules.Load({file});
  auto designer = modules.DesignerOf(*modules.Modules()[0]);
  designer->SetValue("tblA.TableName", "'Bob''s'");
  designer->SetValue("Unknown1.Ratio", "0.1");
  designer->Save();
  EXPECT_EQ(ReadFile(file),
            "object Old: TDataModule\r\n"
            "  object tblA: TTable\r\n"
            "    TableName = 'Bob''s'\r\n"
            "  end\r\n"
            "  object Unknown1: TThing\r\n"
            "    Ratio = 0.1\r\n"
            "  end\r\n"
            "end\r\n");
}

TEST_F(FormDesignerSave, RefusedAssignmentsNameTheReasonAndChangeNothing) {
  const std::string file = Copies("UnknownClasses.dfm")[0];
  TFormModuleSet modules;
  modules.Load({file});
  TFormModule& module = *modules.Modules()[0];
  auto designer = modules.DesignerOf(module);
  struct Case {
    const char* path;
    const char* value;
    const char* message;
  };
  const Case cases[] = {
      {"edtMissing.Text", "'x'", "has no component named edtMissing"},
      {"btnGo.NoSuch", "1", "Property NoSuch does not exist"},
      {"edtName.NoSuch", "1", "Property NoSuch does not exist"},
      {"btnGo.Caption", "'unterminated", "Invalid value 'unterminated: column "},
      {"btnGo.Left", "'text'", "Invalid property value: expected an integer"},
      {"btnGo.Left", "1\n  Top = 2", "expected one value"},
      {"btnGo", "1", "expected COMPONENT.PROPERTY"},
      {"lblHint.PopupMenu", "pmNone", "no component is named pmNone"},
  };
  for (const Case& c : cases) {
    try {
      designer->SetValue(c.path, c.value);
      ADD_FAILURE() << c.path << " was set";
    } catch (const Exception& e) {
      EXPECT_NE(e.Message().find(c.message), std::string::npos) << c.path << ": " << e.Message();
    }
    EXPECT_EQ(TFormModuleSet::SavedBytes(module), ReadFile(file)) << c.path;
  }
  EXPECT_FALSE(designer->IsModified());
}

TEST_F(FormDesignerSave, AddedAndRemovedComponentsChangeOnlyTheirLines) {
  const std::string file = Copies("AdoData.dfm")[0];
  TFormModuleSet modules;
  modules.Load({file});
  TFormModule& module = *modules.Modules()[0];
  delete module.Root->FindComponent("ADOConnection1");
  auto* added = new TTable(module.Root.get());
  added->SetName("tblNew");
  added->SetTableName("new");
  TFormModuleSet::Save(module);
  const std::vector<std::string> expected = {
      "-  object ADOConnection1: TADOConnection",
      "-    ConnectionString = 'Provider=SQLOLEDB.1;Data Source=orders'",
      "-    LoginPrompt = False",
      "-    Left = 24",
      "-    Top = 8",
      "-  end",
      "+  object tblNew: TTable",
      "+    TableName = 'new'",
      "+  end"};
  EXPECT_EQ(LineDiff(ReadFile(kDesigning / "AdoData.dfm"), ReadFile(file)), expected);
}

TEST_F(FormDesignerSave, ReadingWithoutDesigningStillRefusesWhatTheClassesLack) {
  const std::string file = Copies("AdoData.dfm")[0];
  TFormModuleSet modules;
  EXPECT_THROW(
      modules.Load({file},
                   TFormModuleOptions{.Designing = false, .KeepUnknown = false, .Encoding = {}}),
      EClassNotFound);
  TFormModuleSet keeping;
  keeping.Load({file}, TFormModuleOptions{.Designing = false, .KeepUnknown = true, .Encoding = {}});
  EXPECT_EQ(TFormModuleSet::SavedBytes(*keeping.Modules()[0]), ReadFile(file));
}

// Random modules, random edits (a property of a known or an unknown class
// changed, a property kept as stored changed, a component removed): each
// save's diff holds exactly the lines of the edits.
TEST_F(FormDesignerSave, GeneratedEditsShowOnlyInTheDiff) {
  std::mt19937 random(20270101);
  const char* const classes[] = {"TTable", "TQuery", "TADOTable", "TWidget"};
  for (int round = 0; round < 60; ++round) {
    const int count = 3 + static_cast<int>(random() % 8);
    std::string text = "object Gen: TDataModule\n  OldCreateOrder = False\n";
    std::vector<std::string> names;
    std::vector<std::vector<std::string>> blocks;
    std::vector<bool> extra;
    for (int i = 0; i < count; ++i) {
      const std::string name = "c" + std::to_string(i);
      names.push_back(name);
      std::vector<std::string> block = {"  object " + name + ": " + classes[random() % 4],
                                        "    TableName = 'n" + std::to_string(i) + "'"};
      extra.push_back(random() % 2 == 0);
      if (extra.back())
        block.push_back("    Extra = [a, b]");
      block.push_back("    Left = " + std::to_string(random() % 500));
      block.push_back("  end");
      for (const std::string& line : block)
        text += line + "\n";
      blocks.push_back(std::move(block));
    }
    text += "end\n";
    const std::string file = dir.WriteFile("Gen.dfm", text);
    TFormModuleSet modules;
    modules.Load({file});
    TFormModule& module = *modules.Modules()[0];
    auto designer = modules.DesignerOf(module);
    std::vector<std::string> expected;
    std::vector<std::size_t> edited;
    const int edits = 1 + static_cast<int>(random() % 3);
    for (int e = 0; e < edits; ++e) {
      const std::size_t k = random() % names.size();
      if (std::find(edited.begin(), edited.end(), k) != edited.end())
        continue;
      edited.push_back(k);
      const std::string& name = names[k];
      const std::string value = "'edit" + std::to_string(round) + "_" + std::to_string(e) + "'";
      switch (random() % 3) {
        case 0:
          designer->SetValue(name + ".TableName", value);
          expected.push_back("-" + blocks[k][1]);
          expected.push_back("+    TableName = " + value);
          break;
        case 1:
          if (!extra[k]) {
            edited.pop_back();
            continue;
          }
          designer->SetValue(name + ".Extra", "[c]");
          expected.push_back("-    Extra = [a, b]");
          expected.push_back("+    Extra = [c]");
          break;
        default:
          delete module.Root->FindComponent(name);
          for (const std::string& line : blocks[k])
            expected.push_back("-" + line);
          break;
      }
    }
    designer->Save();
    const std::string saved = ReadFile(file);
    std::vector<std::string> diff = LineDiff(text, saved);
    std::sort(diff.begin(), diff.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(diff, expected) << text;
    // A second save merges against what the first wrote.
    if (module.Root->ComponentCount() == 0)
      continue;
    TComponent* last = module.Root->Components(module.Root->ComponentCount() - 1);
    last->SetTag(round + 1);
    designer->Save();
    EXPECT_EQ(LineDiff(saved, ReadFile(file)),
              (std::vector<std::string>{"+    Tag = " + std::to_string(round + 1)}))
        << saved;
  }
}

// Where the root's components lie, as the reader and the writer note it,
// spares the merge from finding them; spans that do not fit the bytes
// (stale, cut short, shifted) are passed over, never trusted.
TEST_F(FormDesignerSave, MergeUsesTheNotedSpansOnlyWhereTheyFit) {
  const std::string text = ReadFile(kDesigning / "UnknownClasses.dfm");
  korvane::TFormChildSpans textSpans;
  korvane::TFormTextStyle style;
  const std::string stream = korvane::ObjectTextToBinary(
      text, korvane::TTextReadOptions{"UnknownClasses.dfm", {}}, nullptr, &style, &textSpans);
  TFormModuleSet modules;
  modules.Load({Copies("UnknownClasses.dfm")[0]});
  TFormModule& module = *modules.Modules()[0];
  ASSERT_FALSE(module.BaselineSpans.empty());
  EXPECT_EQ(module.OriginalSpans, textSpans);
  for (const auto& [begin, end] : textSpans)
    EXPECT_TRUE(text.substr(begin).starts_with("object") && text.substr(end - 3, 3) == "end");
  module.Root->Components(module.Root->ComponentCount() - 1)->SetTag(5);
  korvane::TFormChildSpans current;
  const std::string now =
      korvane::WriteComponentBinary(module.Root.get(), module.StoredClassName, &current);
  const std::optional<std::string> plain =
      korvane::MergeFormChanges(text, module.Baseline, now, style);
  ASSERT_TRUE(plain);
  const auto shifted = [](korvane::TFormChildSpans Spans) {
    for (auto& [begin, end] : Spans) {
      ++begin;
      ++end;
    }
    return Spans;
  };
  const auto cut = [](korvane::TFormChildSpans Spans) {
    Spans.pop_back();
    return Spans;
  };
  const korvane::TFormChildSpans shiftedText = shifted(textSpans), cutText = cut(textSpans),
                                 shiftedBase = shifted(module.BaselineSpans), cutCur = cut(current);
  const struct {
    const char* what;
    korvane::TFormMergeSpans spans;
  } table[] = {
      {"as noted", {&textSpans, &module.BaselineSpans, &current}},
      {"text shifted", {&shiftedText, &module.BaselineSpans, &current}},
      {"text cut short", {&cutText, &module.BaselineSpans, &current}},
      {"baseline shifted", {&textSpans, &shiftedBase, &current}},
      {"current cut short", {&textSpans, &module.BaselineSpans, &cutCur}},
  };
  for (const auto& c : table)
    EXPECT_EQ(korvane::MergeFormChanges(text, module.Baseline, now, style, c.spans), plain)
        << c.what;
}

// Where the root's components lie in the bytes a module came from, as a
// fresh read of them notes it (a binary file's counted in its stream).
korvane::TFormChildSpans SpansOfFile(const std::string& Bytes) {
  korvane::TFormChildSpans spans;
  if (korvane::DetectFormFormat(Bytes) == korvane::TFormFormat::Text) {
    korvane::ObjectTextToBinary(Bytes, korvane::TTextReadOptions{"file", {}}, nullptr, nullptr,
                                &spans);
    return spans;
  }
  korvane::TFormReadOptions options;
  options.Designing = true;
  options.ChildSpans = &spans;
  // Into a plain root, as a designer reads a root of a class the program lacks.
  const std::string_view stream = korvane::StripResourceHeader(Bytes, "file");
  const std::unique_ptr<TComponent> root(
      korvane::PlainRootClass(stream, "file")->CreateComponent(nullptr));
  korvane::ReadComponentResource(Bytes, root.get(), options);
  return spans;
}

// Each save notes where the components lie in what it wrote, so the next
// one merges without outlining the file again, text or binary: every save
// gives the bytes a save that finds them itself gives, and notes the spans
// a fresh read of its bytes notes.
TEST_F(FormDesignerSave, RepeatedSavesCarryTheSpansOverAndGiveTheSameBytes) {
  for (const char* fixture : {"AdoData.dfm", "Inherited.dfm"}) {
    for (const std::string& file : Copies(fixture)) {
      TFormModuleSet modules;
      modules.Load({file},
                   TFormModuleOptions{.Designing = true, .KeepUnknown = false, .Encoding = {}});
      TFormModule& module = *modules.Modules()[0];
      TComponent* root = module.Root.get();
      EXPECT_EQ(module.OriginalSpans, SpansOfFile(module.Original)) << file;
      ASSERT_FALSE(module.OriginalSpans.empty()) << file;
      const std::function<void()> edits[] = {
          [&] {
            root->Components(root->ComponentCount() - 1)->SetTag(3);
            auto* added = new TTable(root);
            added->SetName("tblFirst");
            added->SetTableName("first");
          },
          [&] {
            root->Components(0)->SetTag(4);
            delete root->FindComponent("tblFirst");
            auto* added = new TTable(root);
            added->SetName("tblSecond");
          },
          [&] {
            root->FindComponent("tblSecond")->SetTag(5);
            auto* added = new TTable(root);
            added->SetName("tblThird");
            added->SetComponentIndex(0);
          },
      };
      int round = 0;
      for (const auto& edit : edits) {
        ++round;
        edit();
        // What the save gives when it has to find the components itself.
        const korvane::TFormChildSpans noted = std::exchange(module.OriginalSpans, {});
        const std::string expected = TFormModuleSet::SavedBytes(module);
        module.OriginalSpans = noted;
        TFormModuleSet::Save(module);
        const std::string saved = ReadFile(file);
        EXPECT_EQ(saved, expected) << file << ", save " << round;
        EXPECT_EQ(module.OriginalSpans, SpansOfFile(saved)) << file << ", save " << round;
        EXPECT_FALSE(module.OriginalSpans.empty()) << file << ", save " << round;
      }
      // And the file holds the module.
      TFormModuleSet again;
      again.Load({file},
                 TFormModuleOptions{.Designing = true, .KeepUnknown = false, .Encoding = {}});
      EXPECT_EQ(again.Modules()[0]->Baseline,
                korvane::WriteComponentBinary(root, module.StoredClassName))
          << file;
    }
  }
}

}  // namespace
