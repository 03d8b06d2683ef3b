// SPDX-License-Identifier: Apache-2.0
// The shell's document view by itself, on the stand-in application with no module loaded: the
// shapes it draws from the defaults, and which refusal each edit gives, since the page's replies
// are chosen by the refusal's kind.
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <hostsim/Application.h>

#include "Properties.h"
#include "session/DocumentView.h"
#include "session/ModuleHost.h"

namespace shell {
namespace {

// Drives DocumentView directly and checks the numbers a new shape is given and the kind of refusal
// a failed edit returns. An edit gives back an Outcome that is empty on success, so ASSERT_FALSE
// on it means the edit went through, while KindOf unpacks those expected to fail. Edits act on the
// active document, which ApplyNew opens and the later calls find without being told its number.
// Angles go in as whole millionths of a degree and come back in a NodeRecord as degrees. Only the
// last test loads a module.
constexpr std::int32_t kDeg = 1'000'000;

// An object angle is 360 degrees minus the tool's angle. With the clockwise field 0 the two ends
// also change places: 0 to 270 gives a start of 360 - 270 = 90 and an end of 360 - 0, which wraps
// to 0. With it set the order stays: 30 to 120 gives 330 and 240.
TEST(FromDefaults, MirrorsTheToolsAnglesIntoTheObjectsAndTurnsAClockwiseDefaultRound) {
  const struct {
    const char* label;
    // Filled in the order arc, clockwise, start angle, end angle.
    ELLIPSEPREFS prefs;
    // Without a kind the arc field and the angles decide the shape. A kind overrides them:
    // "ellipse" puts both angles on 330, the mirrored start of 30, and "pie" on equal angles,
    // which would leave no slice, takes 90 to 0 as the 0 to 270 default does.
    std::optional<std::string_view> kind;
    std::int32_t start;
    std::int32_t end;
    std::int32_t pie;
  } cases[] = {
      {"the host's default arc", {1, 0, 0, 270 * kDeg}, std::nullopt, 90 * kDeg, 0, 0},
      {"a pie default", {0, 0, 0, 270 * kDeg}, std::nullopt, 90 * kDeg, 0, 1},
      {"clockwise", {1, 1, 30 * kDeg, 120 * kDeg}, std::nullopt, 330 * kDeg, 240 * kDeg, 0},
      {"equal angles: a whole ellipse", {0, 0, 45 * kDeg, 45 * kDeg}, std::nullopt, 315 * kDeg, 315 * kDeg, 0},
      {"asked for a pie", {1, 0, 0, 270 * kDeg}, "pie", 90 * kDeg, 0, 1},
      {"asked for an ellipse, clockwise", {1, 1, 30 * kDeg, 120 * kDeg}, "ellipse", 330 * kDeg, 330 * kDeg, 0},
      {"asked for a pie from equal angles", {1, 0, 45 * kDeg, 45 * kDeg}, "pie", 90 * kDeg, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const ELLPATH path = FromDefaults(c.prefs, c.kind);
    EXPECT_EQ(path.nStartAngle, c.start);
    EXPECT_EQ(path.nEndAngle, c.end);
    EXPECT_EQ(path.bPie, c.pie);
  }
}

// The application is one instance shared by the whole process, so it is reset on both sides of a
// test: a document left open by one would otherwise be the active document of the next. TearDown
// runs while m_View and m_Host still exist.
class DocumentViewTest : public ::testing::Test {
 protected:
  void SetUp() override { hostsim::Application::Instance().Reset(); }
  void TearDown() override { hostsim::Application::Instance().Reset(); }

  // An outcome that is unexpectedly empty is recorded as a failure and answered with kBar, which
  // no test here expects, so the caller's comparison fails as well and an ASSERT on it stops the
  // test before the outcome is dereferenced.
  static Refusal::Kind KindOf(const Outcome& outcome) {
    EXPECT_TRUE(outcome.has_value());
    return outcome ? outcome->kind : Refusal::Kind::kBar;
  }

  // Must be declared before m_View, which is constructed from it; members are built in this order
  // and destroyed in reverse.
  ModuleHost m_Host;
  DocumentView m_View{m_Host};
};

TEST_F(DocumentViewTest, WithoutAModuleTheBarIsRefusedAndReadsNothing) {
  hostsim::Value value;
  EXPECT_EQ(KindOf(m_View.Read("StartingAngle", &value)), Refusal::Kind::kNotLoaded);
  EXPECT_EQ(KindOf(m_View.ApplySet("StartingAngle", hostsim::Value{1.0})), Refusal::Kind::kNotLoaded);
  EXPECT_EQ(KindOf(m_View.ApplyInvoke("ClockwiseApplyAsDefault")), Refusal::Kind::kNotLoaded);
  EXPECT_TRUE(m_View.BarValues(kProperties).empty());
  EXPECT_FALSE(m_View.IsWritable("StartingAngle"));
}

TEST_F(DocumentViewTest, EditsWithoutADocumentAreRefusedAsSuch) {
  int number = 0;
  std::vector<NodeRecord> nodes;
  RenderScene scene;
  // Node 1 cannot exist here, yet the refusal expected is kNoDocument: the lack of a document is
  // reported ahead of the missing node.
  const int one[] = {1};
  EXPECT_EQ(KindOf(m_View.ApplyAdd(ShapeKind::kRect, 0, 0, std::nullopt, &number)), Refusal::Kind::kNoDocument);
  EXPECT_EQ(KindOf(m_View.ApplyAddFromDefaults("pie", std::nullopt, &number)), Refusal::Kind::kNoDocument);
  EXPECT_EQ(KindOf(m_View.ApplySelect(one)), Refusal::Kind::kNoDocument);
  EXPECT_EQ(KindOf(m_View.ApplySelectAll()), Refusal::Kind::kNoDocument);
  EXPECT_EQ(KindOf(m_View.ApplyUndo()), Refusal::Kind::kNoDocument);
  EXPECT_EQ(KindOf(m_View.Nodes(&nodes)), Refusal::Kind::kNoDocument);
  EXPECT_EQ(KindOf(m_View.Scene(&scene)), Refusal::Kind::kNoDocument);
  const Outcome close = m_View.ApplyClose();
  EXPECT_EQ(KindOf(close), Refusal::Kind::kNoDocument);
  EXPECT_FALSE(m_View.ActiveDocument().has_value());
}

TEST_F(DocumentViewTest, NodesReadInBothConventionsAndASelectionOfAMissingNodeChangesNothing) {
  const int document = m_View.ApplyNew();
  int arc = 0;
  int rect = 0;
  ASSERT_FALSE(m_View.ApplyAdd(ShapeKind::kArc, 30 * kDeg, 100 * kDeg, std::nullopt, &arc));
  ASSERT_FALSE(m_View.ApplyAdd(ShapeKind::kRect, 0, 0, Placement{5, 6, 20, 10}, &rect));

  const std::optional<NodeRecord> record = m_View.FindNodeRecord(arc);
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->kind, "arc");
  EXPECT_DOUBLE_EQ(record->angles.object.start, 30);
  EXPECT_DOUBLE_EQ(record->angles.object.end, 100);
  // The bar's starting angle mirrors the object's end, its ending angle the object's start.
  EXPECT_DOUBLE_EQ(record->angles.bar.start, 260);
  // With the object at 30 to 100, the bar starts at 360 - 100 = 260 and ends at 360 - 30 = 330.
  EXPECT_DOUBLE_EQ(record->angles.bar.end, 330);
  const std::optional<NodeRecord> box = m_View.FindNodeRecord(rect);
  ASSERT_TRUE(box.has_value());
  EXPECT_EQ(box->kind, "rect");
  EXPECT_DOUBLE_EQ(box->geometry.cx, 5);
  // Placement holds a centre and full sizes, Geometry holds radii: a width of 20 reads back as rx
  // 10, a height of 10 as ry 5.
  EXPECT_DOUBLE_EQ(box->geometry.rx, 10);
  EXPECT_DOUBLE_EQ(box->geometry.ry, 5);

  const int chosen[] = {rect};
  ASSERT_FALSE(m_View.ApplySelect(chosen));
  // The existing arc stands before the missing 99, so a selection applied number by number would
  // already have replaced the rectangle when the refusal came.
  const int withMissing[] = {arc, 99};
  const Outcome refused = m_View.ApplySelect(withMissing);
  ASSERT_EQ(KindOf(refused), Refusal::Kind::kNoSuchNode);
  EXPECT_EQ(refused->message, "document " + std::to_string(document) + " has no node 99");
  const std::optional<DocumentRecord> doc = m_View.ActiveDocument();
  ASSERT_TRUE(doc.has_value());
  EXPECT_EQ(doc->selection, std::vector<int>{rect});
  EXPECT_EQ(doc->nodes.size(), 2U);
}

// A shape added without a place keeps its slot in the row while the row is free, and otherwise
// goes to the right of every shape, so that it never lands on one placed by hand.
TEST_F(DocumentViewTest, AShapeAddedWithoutAPlaceCoversNoOther) {
  constexpr double kMax = std::numeric_limits<double>::max();
  const struct {
    const char* label;
    std::vector<std::optional<Placement>> existing;
    // A free slot is 110 times the number of shapes: two shapes give 220. Otherwise the centre
    // lies 70 past the rightmost edge: a shape at 200 of width 100 ends at 250, giving 320, and
    // the served example ends at 680 + 50 = 730, giving 800. A slot to the left of an existing
    // shape is not used, even where the boxes would not meet, and a sum beyond the largest double
    // stays at that value.
    double cx;
  } cases[] = {
      {"an empty document", {}, 0},
      {"a row of shapes added without a place", {std::nullopt, std::nullopt}, 220},
      {"the served example: ellipse, two arcs, pie and rectangle",
       {Placement{0, 0, 150, 100}, Placement{180, 0, 140, 110}, Placement{350, 0, 140, 110},
        Placement{520, 0, 140, 110}, Placement{680, 0, 100, 70}},
       800},
      {"a shape placed on the next slot", {std::nullopt, Placement{200, 0, 100, 60}}, 320},
      {"a shape placed far left of the row", {Placement{-500, 0, 100, 60}}, 110},
      {"a shape at the end of the number line", {Placement{kMax, 0, 1e300, 1e300}}, kMax},
  };
  for (const Adding adding : {Adding::kOutsideHistory, Adding::kAsDrawn}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.label) + (adding == Adding::kAsDrawn ? ", drawn" : ""));
      // A new document for each case, so that shapes of earlier cases neither count towards the
      // slot nor stand in the row.
      m_View.ApplyNew();
      for (const std::optional<Placement>& at : c.existing) {
        int number = 0;
        ASSERT_FALSE(m_View.ApplyAdd(ShapeKind::kPie, 0, 90 * kDeg, at, &number));
      }
      int added = 0;
      ASSERT_FALSE(m_View.ApplyAdd(ShapeKind::kArc, 0, 90 * kDeg, std::nullopt, &added, adding));

      const std::optional<DocumentRecord> doc = m_View.ActiveDocument();
      ASSERT_TRUE(doc.has_value());
      const std::optional<NodeRecord> shape = m_View.FindNodeRecord(added);
      ASSERT_TRUE(shape.has_value());
      EXPECT_DOUBLE_EQ(shape->geometry.cx, c.cx);
      EXPECT_DOUBLE_EQ(shape->geometry.cy, 0);
      // The shape at the end of the number line is the one a new shape may only sit on.
      for (const NodeRecord& other : doc->nodes) {
        if (other.number == added || other.geometry.cx == kMax) {
          continue;
        }
        const hostsim::Geometry& a = other.geometry;
        const hostsim::Geometry& b = shape->geometry;
        // Two boxes are apart as soon as one axis separates them, and edges that just touch count
        // as apart.
        const bool apart = std::abs(a.cx - b.cx) >= a.rx + b.rx || std::abs(a.cy - b.cy) >= a.ry + b.ry;
        EXPECT_TRUE(apart) << "the new shape's box meets node " << other.number;
      }
    }
  }
}

}  // namespace
}  // namespace shell

namespace shell {
namespace {

// The shell's table of the fourteen properties is what the module binds: the same names, the same
// setters, so that completion offers `set` nothing it cannot write and everything it can.
TEST_F(DocumentViewTest, ThePropertyTableIsTheModulesOwn) {
  ASSERT_EQ(m_Host.Load(ETC_MODULE_PATH), std::nullopt);
  for (const PropertySpec& spec : kProperties) {
    SCOPED_TRACE(std::string(spec.name));
    hostsim::Value value;
    ASSERT_EQ(m_View.Read(spec.name, &value), std::nullopt);
    EXPECT_EQ(m_View.IsWritable(spec.name), spec.writable);
    // The position of the alternative inside hostsim::Value: 0 for a whole number, 1 for a double,
    // 2 for a string.
    const std::size_t index = spec.type == ValueType::kString ? 2 : spec.type == ValueType::kDouble ? 1 : 0;
    EXPECT_EQ(value.index(), index) << "the value type the shell parses";
  }
  EXPECT_EQ(m_Host.Unload(), std::nullopt);
}

}  // namespace
}  // namespace shell
