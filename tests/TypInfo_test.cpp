/*
 * Tests what a class publishes about itself at run time: properties, enumeration identifiers,
 * event methods and registered class names. TKinds and its two descendants declare properties,
 * which the tests find again through GetPropList and GetPropInfo and then read, write or compare
 * with their defaults on live objects. TMethodsBase and TMethods do the same for handlers, which
 * are found by name and bound to the events of a TVYXKorvane. The registration tests change a
 * class table that lives outside the tests, so a registration lasts until it is taken out again.
 */
#include "platform/core/TypInfo.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/VYXKorvane.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

enum TShape { shNone, shSquare, shCircle };
// The identifiers must stand in enumerator order, because they are matched by ordinal: shCircle is
// 2 and has to read back as "shCircle".
KORVANE_ENUM(TShape, "shNone", "shSquare", "shCircle");

// One property of every kind, through getters and setters or fields.
class TKinds : public TComponent {
  KORVANE_CLASS(TKinds, TComponent)
 public:
  explicit TKinds(TComponent* AOwner) : TComponent(AOwner) {}
  static void DeclareProperties(korvane::TPropertyList& P);

  int Count() const { return FCount; }
  void SetCount(int Value) { FCount = Value; }
  TShape Shape() const noexcept { return FShape; }
  void SetShape(TShape Value) { FShape = Value; }
  // Hands out the object's own list, so callers change the contents in place and no setter is
  // needed.
  TStrings* Lines() { return &FLines; }
  std::string Data() const { return FData; }
  void SetData(const std::string& Value) { FData = Value; }

  // These fields are published directly. Their initial values must agree with the defaults
  // declared below, since DefaultRule expects a fresh object to hold the default in each property
  // it tries; this is why Flag starts as true.
  std::int64_t Big = 0;
  bool Flag = true;
  korvane::TSet<TShape> Shapes;
  std::string Caption;
  double Ratio = 0;
  TKinds* Buddy = nullptr;
  TNotifyEvent OnPing;

 private:
  int FCount = 0;
  TShape FShape = shNone;
  TStringList FLines;
  std::string FData;
};

// The order of these calls is the order in which GetPropList returns the names, after the
// inherited ones. Where the same field pointer is given twice, reading and writing both go
// straight to that field; otherwise they go through the getter and setter. The trailing value,
// where there is one, is the default.
void TKinds::DeclareProperties(korvane::TPropertyList& P) {
  P.Integer("Count", &TKinds::Count, &TKinds::SetCount, 0);
  P.Int64("Big", &TKinds::Big, &TKinds::Big, 0);
  P.Boolean("Flag", &TKinds::Flag, &TKinds::Flag, true);
  P.Enum("Shape", &TKinds::Shape, &TKinds::SetShape, shNone);
  // No default is given for this and the following kinds; their empty value counts as one: a set
  // without elements, "", 0 or a null pointer.
  P.Set("Shapes", &TKinds::Shapes, &TKinds::Shapes);
  P.String("Caption", &TKinds::Caption, &TKinds::Caption);
  P.Float("Ratio", &TKinds::Ratio, &TKinds::Ratio);
  P.Component("Buddy", &TKinds::Buddy, &TKinds::Buddy);
  // With a getter alone the property reports ReadOnly, although the list it returns can still be
  // filled.
  P.Strings("Lines", &TKinds::Lines);
  // Here the setter comes before the getter, the reverse of the other calls. This kind also
  // answers true to IsDefinedProperty.
  P.Binary("Data", &TKinds::SetData, &TKinds::Data);
  P.Event("OnPing", &TKinds::OnPing);
}

// Declares nothing of its own: it has exactly its parent's properties.
class TPlainKinds : public TKinds {
  KORVANE_CLASS(TPlainKinds, TKinds)
 public:
  explicit TPlainKinds(TComponent* AOwner) : TKinds(AOwner) {}
};

// Declares Count again, without a default, and adds one property.
class TRedeclared : public TKinds {
  KORVANE_CLASS(TRedeclared, TKinds)
 public:
  explicit TRedeclared(TComponent* AOwner) : TKinds(AOwner) {}
  static void DeclareProperties(korvane::TPropertyList& P) {
    // Leaving out the last argument makes DefaultOrd empty for this class only; the entry of
    // TKinds keeps its 0.
    P.Integer("Count", &TKinds::Count, &TKinds::SetCount);
    P.String("Extra", &TRedeclared::Extra, &TRedeclared::Extra, "x");
  }
  std::string Extra = "x";
};

// Gives the property names in list order, so that a test can compare order and content in one
// step.
std::vector<std::string> Names(TClass c) {
  std::vector<std::string> names;
  for (const korvane::TPropInfo* p : korvane::GetPropList(c))
    names.push_back(p->Name());
  return names;
}

TEST(PublishedProperties, InheritedFirstThenOwnInDeclarationOrder) {
  EXPECT_THAT(Names(TVYXKorvane::StaticClass()),
              ElementsAre("Name", "Tag", "Left", "Top", "Active", "Tables", "OnBeforeOpen",
                          "OnAfterOpen", "OnError"));
  // The behaviour class publishes nothing of its own.
  EXPECT_THAT(Names(TCustomKorvane::StaticClass()), ElementsAre("Name", "Tag", "Left", "Top"));
  EXPECT_THAT(Names(TTableItem::StaticClass()), ElementsAre("TableToOpen"));
  // TPlainKinds::DeclareProperties would name the inherited static function, so a list built by
  // calling it once per class would hold the properties of TKinds twice. Equal lists show that
  // this does not happen.
  EXPECT_EQ(Names(TPlainKinds::StaticClass()), Names(TKinds::StaticClass()));
}

TEST(PublishedProperties, RedeclarationTakesTheInheritedPlace) {
  const std::vector<std::string> names = Names(TRedeclared::StaticClass());
  std::vector<std::string> expected = Names(TKinds::StaticClass());
  // Only Extra is appended. Count must not show up a second time at the end, nor leave the
  // position it has in TKinds.
  expected.push_back("Extra");
  EXPECT_EQ(names, expected);
  const auto* count = korvane::GetPropInfo(TRedeclared::StaticClass(), "Count");
  // ASSERT rather than EXPECT, because the next line dereferences the pointer and the test has to
  // stop here if it is null.
  ASSERT_NE(count, nullptr);
  EXPECT_FALSE(count->DefaultOrd().has_value());
  EXPECT_TRUE(korvane::GetPropInfo(TKinds::StaticClass(), "Count")->DefaultOrd().has_value());
}

TEST(PublishedProperties, LookupIgnoresCaseAndKnowsKinds) {
  const auto* p = korvane::GetPropInfo(TKinds::StaticClass(), "sHaPeS");
  ASSERT_NE(p, nullptr);
  // The lookup ignores case, but the descriptor returns the spelling used in the declaration.
  EXPECT_EQ(p->Name(), "Shapes");
  EXPECT_EQ(p->Kind(), korvane::TPropKind::Set);
  // For a set, EnumType describes the type of the elements.
  EXPECT_STREQ(p->EnumType()->TypeName(), "TShape");
  EXPECT_EQ(korvane::GetPropInfo(TKinds::StaticClass(), "Nope"), nullptr);
  EXPECT_EQ(korvane::GetPropInfo(TKinds::StaticClass(), "Buddy")->PropClass(),
            TKinds::StaticClass());
  EXPECT_TRUE(korvane::GetPropInfo(TKinds::StaticClass(), "Data")->IsDefinedProperty());
  EXPECT_TRUE(korvane::GetPropInfo(TKinds::StaticClass(), "Left")->NotOnRoot());
  EXPECT_TRUE(korvane::GetPropInfo(TKinds::StaticClass(), "Lines")->ReadOnly());
}

TEST(PublishedProperties, AccessReachesGettersSettersAndFields) {
  TKinds k(nullptr);
  TKinds buddy(nullptr);
  const auto P = [](const char* name) { return korvane::GetPropInfo(TKinds::StaticClass(), name); };
  P("Count")->SetOrd(&k, 7);
  // This value needs more than 32 bits, so it would be lost if the ordinal passed through an int
  // on its way.
  P("Big")->SetOrd(&k, std::int64_t{1} << 40);
  P("Flag")->SetOrd(&k, 0);
  P("Shape")->SetOrd(&k, shCircle);
  // A set travels as a bit mask in which bit n stands for the element with ordinal n: shSquare is
  // 1 and shCircle is 2, so the mask is 2 + 4 = 6.
  P("Shapes")->SetOrd(&k, (1 << shSquare) | (1 << shCircle));
  P("Caption")->SetStr(&k, "hello");
  P("Ratio")->SetFloat(&k, 2.5L);
  P("Buddy")->SetObject(&k, &buddy);
  P("Data")->SetBinary(&k, std::string("\x01\x02", 2));
  EXPECT_EQ(k.Count(), 7);
  EXPECT_EQ(k.Big, std::int64_t{1} << 40);
  EXPECT_FALSE(k.Flag);
  EXPECT_EQ(k.Shape(), shCircle);
  EXPECT_TRUE(k.Shapes.Contains(shSquare) && k.Shapes.Contains(shCircle));
  EXPECT_EQ(k.Caption, "hello");
  EXPECT_EQ(k.Ratio, 2.5);
  EXPECT_EQ(k.Buddy, &buddy);
  EXPECT_EQ(k.Data(), std::string("\x01\x02", 2));
  EXPECT_EQ(P("Shape")->GetOrd(&k), shCircle);
  EXPECT_EQ(P("Lines")->GetObject(&k), k.Lines());
}

// What counts as the default, and so is not written.
TEST(PublishedProperties, DefaultRule) {
  struct Case {
    const char* prop;
    void (*change)(TKinds&);
  };
  // Each change is a small step away from the default. One empty line already makes Lines differ,
  // since the list then has an entry; shNone sets bit 0 of Shapes; and OnPing differs with a
  // handler name alone, without a method bound.
  const Case cases[] = {
      {"Count", [](TKinds& k) { k.SetCount(1); }},
      {"Big", [](TKinds& k) { k.Big = -1; }},
      {"Flag", [](TKinds& k) { k.Flag = false; }},
      {"Shape", [](TKinds& k) { k.SetShape(shSquare); }},
      {"Shapes", [](TKinds& k) { k.Shapes.Include(shNone); }},
      {"Caption", [](TKinds& k) { k.Caption = "x"; }},
      {"Ratio", [](TKinds& k) { k.Ratio = 0.5; }},
      {"Buddy", [](TKinds& k) { k.Buddy = &k; }},
      {"Lines", [](TKinds& k) { k.Lines()->Add(""); }},
      {"Data", [](TKinds& k) { k.SetData("z"); }},
      {"OnPing", [](TKinds& k) { k.OnPing.SetHandlerName("KindsPing"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prop);
    // A new object for each case, so that the first check sees untouched initial values.
    TKinds k(nullptr);
    const auto* p = korvane::GetPropInfo(TKinds::StaticClass(), c.prop);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->IsDefaultValue(&k));
    c.change(k);
    EXPECT_FALSE(p->IsDefaultValue(&k));
  }
  // Without a default an ordinal is always written.
  TRedeclared r(nullptr);
  // Count is 0 here, the very value that is the default in TKinds, and still does not count as
  // default in TRedeclared.
  EXPECT_FALSE(korvane::GetPropInfo(&r, "Count")->IsDefaultValue(&r));
  // Name stands in the header: never stored as a property.
  EXPECT_FALSE(korvane::GetPropInfo(&r, "Name")->IsStored(&r));
}

TEST(Enumerations, IdentifiersBothWays) {
  const korvane::TEnumInfo& info = KorvaneEnumInfo(shNone);
  EXPECT_EQ(info.Count(), 3);
  EXPECT_STREQ(info.Name(shCircle), "shCircle");
  // The valid ordinals are 0 to 2, so 3 and -1 test both sides of the range; each gives null
  // instead of an error.
  EXPECT_EQ(info.Name(3), nullptr);
  EXPECT_EQ(info.Name(-1), nullptr);
  EXPECT_EQ(info.Value("SHSQUARE"), shSquare);
  // An unknown identifier gives -1, which cannot be mistaken for an enumerator because these start
  // at 0.
  EXPECT_EQ(info.Value("shTriangle"), -1);
}

// ---------------------------------------------------------------------------

class TMethodsBase : public TComponent {
  KORVANE_CLASS(TMethodsBase, TComponent)
 public:
  explicit TMethodsBase(TComponent* AOwner) : TComponent(AOwner) {}
  // Lists the handlers that can be found by name. A descendant declares only its own, and the
  // lookup goes on to the parent for the rest.
  static void DeclareMethods(korvane::TMethodList& M) {
    M.Method("BaseClick", &TMethodsBase::BaseClick);
  }
  void BaseClick(TObject* Sender) { Log.push_back("base " + std::string(Sender->ClassName())); }
  // Both handlers write here, so the list also shows the order in which the events were called.
  std::vector<std::string> Log;
};

class TMethods : public TMethodsBase {
  KORVANE_CLASS(TMethods, TMethodsBase)
 public:
  explicit TMethods(TComponent* AOwner) : TMethodsBase(AOwner) {}
  static void DeclareMethods(korvane::TMethodList& M) {
    M.Method("KorvaneError", &TMethods::KorvaneError);
  }
  // The parameters must be those of OnError, or SetMethod refuses to bind the method.
  void KorvaneError(TObject* /*Sender*/, TDataSet* /*DataSet*/, EDatabaseError* E) {
    Log.push_back("error " + E->Message());
  }
};

TEST(PublishedMethods, FoundByNameInTheClassOrAnAncestor) {
  EXPECT_NE(korvane::FindMethod(TMethods::StaticClass(), "korvaneerror"), nullptr);
  EXPECT_NE(korvane::FindMethod(TMethods::StaticClass(), "BaseClick"), nullptr);
  // The search goes from a class to its ancestors, so a method declared in a descendant is not
  // found from the base.
  EXPECT_EQ(korvane::FindMethod(TMethodsBase::StaticClass(), "KorvaneError"), nullptr);
  EXPECT_EQ(korvane::FindMethod(TMethods::StaticClass(), "Missing"), nullptr);
}

TEST(PublishedMethods, BindOnlyToAnEventWithTheirParameters) {
  // Declared before the opener it owns, so the opener is destroyed first at the end of the test
  // and has left the module by the time that goes.
  TMethods module(nullptr);
  TVYXKorvane opener(&module);
  const auto* onError = korvane::GetPropInfo(&opener, "OnError");
  const auto* onAfterOpen = korvane::GetPropInfo(&opener, "OnAfterOpen");
  const auto* errorMethod = korvane::FindMethod(TMethods::StaticClass(), "KorvaneError");
  const auto* clickMethod = korvane::FindMethod(TMethods::StaticClass(), "BaseClick");

  // BaseClick takes only a sender while OnError passes three arguments. The refusal is a false
  // result, not an exception, and the event stays as it was.
  EXPECT_FALSE(onError->SetMethod(&opener, &module, *clickMethod));
  EXPECT_FALSE(opener.OnError.Assigned());
  ASSERT_TRUE(onError->SetMethod(&opener, &module, *errorMethod));
  ASSERT_TRUE(onAfterOpen->SetMethod(&opener, &module, *clickMethod));

  EXPECT_EQ(opener.OnError.HandlerName(), "KorvaneError");
  EXPECT_EQ(opener.OnError.Data(), &module);
  EDatabaseError e("boom");
  opener.OnError(&opener, nullptr, &e);
  opener.OnAfterOpen(&opener);
  EXPECT_THAT(module.Log, ElementsAre("error boom", "base TVYXKorvane"));

  // A name alone leaves the event unassigned.
  onError->SetHandlerName(&opener, "Elsewhere");
  // The earlier binding to KorvaneError is gone as well: the event now holds only the text, which
  // can be read back.
  EXPECT_FALSE(opener.OnError.Assigned());
  EXPECT_EQ(onError->GetHandlerName(&opener), "Elsewhere");
}

// ---------------------------------------------------------------------------

class TRegistered : public TComponent {
  KORVANE_CLASS(TRegistered, TComponent)
 public:
  explicit TRegistered(TComponent* AOwner) : TComponent(AOwner) {}
};

namespace other {
// Another class that calls itself TRegistered.
class TRegistered : public TComponent {
  KORVANE_CLASS(TRegistered, TComponent)
 public:
  explicit TRegistered(TComponent* AOwner) : TComponent(AOwner) {}
};
}  // namespace other

TEST(ClassRegistration, FindGetAndUnregister) {
  EXPECT_EQ(korvane::GetClass("TRegistered"), nullptr);
  try {
    // FindClass raises for an unknown name where GetClass returns null.
    korvane::FindClass("TRegistered");
    FAIL() << "no EClassNotFound";
  } catch (const EClassNotFound& e) {
    EXPECT_EQ(e.Message(), "Class TRegistered not found");
  }
  // Registering the same class twice is accepted; only a different class under a name already
  // taken raises, as the check after the lookup shows.
  korvane::RegisterClasses({TRegistered::StaticClass(), TRegistered::StaticClass()});
  EXPECT_EQ(korvane::FindClass("tregistered"), TRegistered::StaticClass());
  EXPECT_THROW(korvane::RegisterClass(other::TRegistered::StaticClass()), EFilerError);

  // The virtual constructor makes one from the reference alone.
  TComponent owner(nullptr);
  // The new component is not deleted here: its owner destroys it on leaving the test.
  TComponent* made = CreateComponent(korvane::FindClass("TRegistered"), &owner);
  EXPECT_EQ(made->ClassType(), TRegistered::StaticClass());
  EXPECT_EQ(made->Owner(), &owner);

  // Without this the first check would fail if the test ran a second time in the same process.
  korvane::UnRegisterClass(TRegistered::StaticClass());
  EXPECT_EQ(korvane::GetClass("TRegistered"), nullptr);
}

TEST(ClassRegistration, OpenerClassesRegisterOnRequest) {
  korvane::RegisterKorvaneClasses();
  // The second call must have no effect and raise nothing, as the classes are registered already.
  korvane::RegisterKorvaneClasses();
  EXPECT_EQ(korvane::FindClass("TVYXKorvane"), TVYXKorvane::StaticClass());
  EXPECT_EQ(korvane::FindClass("TTableItem"), TTableItem::StaticClass());
}

}  // namespace
