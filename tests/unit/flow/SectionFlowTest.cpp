/*
 * Drives the flow list of a section, the section registry and the default-section rule with small
 * hand-made nodes. Tests add KindNode objects, told apart by their kind code, and read the list
 * back through the iterators. The placeholder tests go through addNode, which can move a node and
 * its source line into a newly opened section. The registry tests make sections, rename or unlink
 * them, and ask the SectionAdmin in runState() which section a name leads to. Renaming takes
 * setName first and then renamed with the former name, or many setName calls followed by one
 * indexNames.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "FlowFixture.h"
#include "expr/OrbaExpression.h"
#include "flow/FAlign.h"
#include "flow/FLabel.h"
#include "flow/FlowNode.h"
#include "flow/Section.h"
#include "flow/SectionAdmin.h"

namespace {

// A node of any kind code, with or without an address.
class KindNode : public FlowNode {
 public:
  // The base constructor gets kAlign just as a starting value; the body then overwrites kind, so a
  // test can use a code without building the real node class for it.
  KindNode(LineInfo* line, uint8_t code, bool address = true) : FlowNode(line, kAlign), address_(address) {
    kind = code;
  }
  // There is no copy to be had from this node, so it does not suit a test that clones the flow.
  FlowNode* clone() const override { return nullptr; }
  void dump(std::ostream& out) const override { out << "KindNode\n"; }
  // Pass false for a node that is meant to stay on the placeholder section, as the equate does in
  // the default-section test.
  bool hasAddress() const override { return address_; }

 private:
  bool address_;
};

class SectionFlowTest : public FlowTest {};

// The kinds of the nodes in flow order, walked forwards and backwards.
std::vector<int> forwards(const Section& section) {
  std::vector<int> kinds;
  // FlowIter stands on the first node as soon as it is made, with no call to first(). Asking
  // isDone() before current() gives an empty vector for an empty section.
  for (Section::FlowIter it(section); !it.isDone(); it.next()) kinds.push_back(it.current()->kind);
  return kinds;
}

std::vector<int> backwards(const Section& section) {
  std::vector<int> kinds;
  Section::BidirectionalFlowIterator it(section);
  // This iterator has to be positioned by hand: last() comes before the first isDone().
  for (it.last(); !it.isDone(); it.prev()) kinds.push_back(it.current()->kind);
  return kinds;
}

TEST_F(SectionFlowTest, NodesAppendAndPrependInOrderAndWalkBothWays) {
  Section text(".text");
  text.addNode(new KindNode(line(1), 2), true);
  text.addNode(new KindNode(line(2), 3), true);
  // The false puts this node in front of the two already there, so the insert order 2, 3, 1, 4
  // reads back as 1, 2, 3, 4.
  text.addNode(new KindNode(line(3), 1), false);
  text.addNode(new KindNode(line(4), 4), true);
  EXPECT_EQ(forwards(text), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(backwards(text), (std::vector<int>{4, 3, 2, 1}));
  EXPECT_EQ(text.nodeCount(), 4u);
  EXPECT_EQ(text.firstNode()->kind, 1);
  EXPECT_EQ(text.lastNode()->kind, 4);
  EXPECT_EQ(text.firstNode()->previousNode(), nullptr);
  EXPECT_EQ(text.lastNode()->nextNode(), nullptr);
}

TEST_F(SectionFlowTest, BidirectionalIteratorEndsAreDoneAndStayOnTheirNode) {
  Section empty(".empty");
  Section::BidirectionalFlowIterator none(empty);
  // With no nodes first() returns true and the iterator is done at once.
  EXPECT_TRUE(none.first());
  EXPECT_TRUE(none.isDone());
  none.last();
  EXPECT_TRUE(none.isDone());

  Section text(".text");
  for (uint8_t code : {5, 6, 7}) text.addNode(new KindNode(line(code), code), true);
  Section::BidirectionalFlowIterator it(text);
  it.first();
  it.prev();  // before the first node: done, and still there
  EXPECT_TRUE(it.isDone());
  EXPECT_EQ(it.current()->kind, 5);
  it.next();  // done: next does nothing
  EXPECT_TRUE(it.isDone());
  EXPECT_EQ(it.current()->kind, 5);

  // next() could not leave the done state reached at the front, but last() positions the iterator
  // anew and clears it.
  it.last();
  EXPECT_FALSE(it.isDone());
  EXPECT_EQ(it.current()->kind, 7);
  it.next();  // past the last node
  EXPECT_TRUE(it.isDone());
  it.prev();  // back from the end lands on the last node again
  EXPECT_FALSE(it.isDone());
  EXPECT_EQ(it.current()->kind, 7);
  it.prev();
  EXPECT_EQ(it.current()->kind, 6);
}

TEST_F(SectionFlowTest, ForwardWalkReachesNodesAppendedDuringTheWalk) {
  Section text(".text");
  text.addNode(new KindNode(line(1), 1), true);
  std::vector<int> seen;
  for (Section::FlowIter it(text); !it.isDone(); it.next()) {
    seen.push_back(it.current()->kind);
    // Node 1 appends 2, node 2 appends 3, and node 3 appends nothing, which ends the loop. The
    // walk sees the new nodes because next() finds the successor when it is called, after the
    // append.
    if (it.current()->kind < 3) text.addNode(new KindNode(line(2), it.current()->kind + 1), true);
  }
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
}

TEST_F(SectionFlowTest, LastLabelSurvivesOnlyKindsThatAreNotContents) {
  struct Case {
    uint8_t kind;
    // True when a node of this kind leaves lastLabel() as it was, false when it resets it to null.
    bool keeps;
  };
  const Case cases[] = {
      {4, true},  {5, true},  {FlowNode::kCalls, true}, {FlowNode::kEquSet, true}, {FlowNode::kExtern, true},
      {19, true}, {FlowNode::kMisraC, true}, {FlowNode::kName, true}, {26, true}, {28, true},
      {FlowNode::kCompilerName, true}, {FlowNode::kCompilerVers, true}, {FlowNode::kCompilerInvoc, true},
      {FlowNode::kAlign, false}, {FlowNode::kConstant, false}, {FlowNode::kInstruction, false},
      {FlowNode::kStorage, false}, {FlowNode::kAlias, false}, {FlowNode::kMacroCall, true},
      {FlowNode::kError, false}, {FlowNode::kSimple, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    Section text(".text");
    auto* label = new FLabel(line(1), nullptr);
    text.addNode(label, true);
    EXPECT_EQ(text.lastLabel(), label);
    // All rows pass false for the address, so a difference between two rows comes from the kind
    // alone.
    text.addNode(new KindNode(line(2), c.kind, false), true);
    EXPECT_EQ(text.lastLabel(), c.keeps ? label : nullptr);
  }
}

TEST_F(SectionFlowTest, NodeWithAddressOnThePlaceholderOpensTheDefaultSectionOnce) {
  Section* placeholder = section("");
  // A section made by section() starts with userSection 1, as the numbering test checks, so it is
  // cleared here on the section that plays the placeholder.
  placeholder->userSection = 0;
  runState().placeholderSection = placeholder;
  LineInfo* equate = line(3, placeholder);
  LineInfo* first = line(4, placeholder);
  LineInfo* second = line(5, placeholder);

  // An equate takes no address, so it stays on the placeholder and no section is opened for it.
  placeholder->addNode(new KindNode(equate, FlowNode::kEquSet, false), true);
  EXPECT_EQ(placeholder->nodeCount(), 1u);
  EXPECT_TRUE(diagnostics().empty());

  // This node has an address, so addNode opens a section, puts the node there and updates the
  // line's section. The test learns of the new section through that line; the placeholder keeps
  // its single equate.
  placeholder->addNode(new KindNode(first, FlowNode::kConstant), true);
  Section* opened = first->section;
  ASSERT_NE(opened, placeholder);
  EXPECT_EQ(opened->nodeCount(), 1u);
  EXPECT_EQ(placeholder->nodeCount(), 1u);
  // rfind with position 0 can match at the very start alone, so this is a test for the prefix.
  EXPECT_EQ(std::string(opened->getName()).rfind("__sect_", 0), 0u);
  EXPECT_EQ(runState().sectionAdmin->sections().back(), opened);
  EXPECT_EQ(opened->line, first);
  EXPECT_EQ(diagnostics(), (std::vector<std::string>{"W179: no active section, default section activated@4"}));

  // The next line already belongs to the opened section.
  second->section = opened;
  opened->addNode(new KindNode(second, FlowNode::kConstant), true);
  // Still the one W179 from before: a node added to the opened section reports nothing more.
  EXPECT_EQ(diagnostics().size(), 1u);
  EXPECT_EQ(opened->nodeCount(), 2u);
}

TEST_F(SectionFlowTest, DefaultSectionFollowsTheLinesOfAGenericExpansion) {
  Section* placeholder = section("");
  runState().placeholderSection = placeholder;
  LineInfo* statement = line(1, placeholder);
  statement->flags[2] |= 0x04;
  LineInfo* expanded[2] = {line(1, placeholder), line(1, placeholder)};
  LineInfo* after = line(2, placeholder);
  // The lines are chained before addNode because the call is given just the statement's node, and
  // the expansion is reached from its line through next.
  statement->next = expanded[0];
  expanded[0]->next = expanded[1];
  expanded[1]->next = after;
  expanded[0]->setVariant(0);
  expanded[1]->setVariant(1);
  placeholder->addNode(new KindNode(statement, FlowNode::kGeneric), true);
  EXPECT_NE(statement->section, placeholder);
  EXPECT_EQ(expanded[0]->section, statement->section);
  EXPECT_EQ(expanded[1]->section, statement->section);
  // The move covers the statement and its two expanded lines, which share line number 1, and stops
  // before the line of the next statement.
  EXPECT_EQ(after->section, placeholder);
}

TEST_F(SectionFlowTest, SectionsAreNumberedAndGetTheirSectionSymbol) {
  Section* text = section(".text");
  Section* data = section(".data");
  // Built from a line instead of a name, so the test has to register it itself; section() does
  // that for the named ones.
  auto* nameless = new Section(line(9));
  runState().sectionAdmin->registerSection(nameless);
  auto* nameless2 = new Section(line(10));
  runState().sectionAdmin->registerSection(nameless2);

  // Numbers are compared with that of .text, so the test does not depend on where the count
  // starts.
  EXPECT_EQ(data->number, text->number + 1);
  EXPECT_EQ(nameless->number, text->number + 2);
  ASSERT_NE(text->sectionSymbol, nullptr);
  EXPECT_EQ(std::string(text->sectionSymbol->name), "_R[" + std::to_string(text->number) + "]");
  EXPECT_EQ(text->sectionSymbol->section, text);
  EXPECT_TRUE(text->sectionSymbol->isInternal());
  EXPECT_TRUE(text->sectionSymbol->countsAsReference());
  ASSERT_NE(text->baseExpression(), nullptr);
  EXPECT_EQ(text->baseExpression()->getSymbol(), text->sectionSymbol);
  EXPECT_EQ(runState().symbolTable->scopes.at(0)->lookup(text->sectionSymbol->name), text->sectionSymbol);

  // Nameless sections count on their own, in steps of one.
  unsigned first = std::stoul(std::string(nameless->getName()).substr(7), nullptr, 16);
  // The name is the seven characters of "__sect_" and four hexadecimal digits, 11 in all.
  // substr(7) leaves the digits, so "__sect_000a" would give 10.
  unsigned second = std::stoul(std::string(nameless2->getName()).substr(7), nullptr, 16);
  EXPECT_EQ(std::string(nameless->getName()).size(), 11u);
  EXPECT_EQ(second, first + 1);

  EXPECT_EQ(text->mauBits, 8);
  EXPECT_EQ(text->userSection, 1);
  EXPECT_EQ(text->byteOrder, Section::kLittleEndian);
  EXPECT_EQ(text->fillLength, 2u);
  // The two names part once finish() builds a final name: getName() then returns that one, while
  // getDisplayName() keeps the name from the source.
  EXPECT_EQ(text->getDisplayName(), text->getName());
}

TEST_F(SectionFlowTest, SectionIteratorWalksTheListAsItWasWhenMade) {
  Section* text = section(".text");
  // The caller owns the iterator. It is made before .data, and the later first() does not bring
  // .data in, so the list is fixed at creation and not at the start of the walk.
  std::unique_ptr<SectionAdmin::SectionIter> it(runState().sectionAdmin->createIterator());
  Section* later = section(".data");
  std::vector<Section*> seen;
  for (it->first(); !it->isDone(); it->next()) seen.push_back(it->current());
  EXPECT_EQ(seen, std::vector<Section*>{text});

  runState().sectionAdmin->unlink(text);
  EXPECT_EQ(runState().sectionAdmin->sections(), std::vector<Section*>{later});
}

// A section directive finds the section made last of the name it writes; a section
// renamed is found by its new name, in the order the sections were made, and one taken
// out of the list is found no more.
TEST_F(SectionFlowTest, TheSectionMadeLastOfANameIsFoundByIt) {
  SectionAdmin& admin = *runState().sectionAdmin;
  Section* first = section(".a");
  Section* other = section(".b");
  Section* second = section(".a");
  Section* third = nullptr;
  auto rename = [&admin](Section* which, const char* name) {
    // The former name has to be read before setName, because renamed() needs it and getName()
    // would by then return the new one.
    const char* before = which->getName();
    which->setName(name);
    admin.renamed(which, before);
  };
  struct Step {
    const char* what;
    std::function<void()> change;
    std::vector<std::pair<const char*, Section*>> found;
  };
  // The steps build on each other: each changes the list its predecessors left. The order of
  // making is first, other, second, and it decides ties whatever the order of renaming, so `other`
  // keeps .b even after `first` takes that name later.
  const Step steps[] = {
      {"as made", [] {}, {{".a", second}, {".b", other}, {".c", nullptr}}},
      {"the later .a renamed .c", [&] { rename(second, ".c"); }, {{".a", first}, {".c", second}}},
      {"the earlier .a renamed .c too: the later stays found", [&] { rename(first, ".c"); },
       {{".a", nullptr}, {".c", second}}},
      {"the later .c taken out", [&] { admin.unlink(second); }, {{".c", first}, {".b", other}}},
      {"a new .c made", [&] { third = section(".c"); }, {{".b", other}}},
      {"the earlier .c renamed .b: the .b made between stays found", [&] { rename(first, ".b"); }, {{".b", other}}},
      {"that .b taken out", [&] { admin.unlink(other); }, {{".b", first}}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    for (const auto& [name, section] : step.found) EXPECT_EQ(admin.lastNamed(name), section) << name;
  }
  // This cannot be a row of the table, since `third` was still null when the table copied its
  // pointers.
  EXPECT_EQ(admin.lastNamed(".c"), third);
}

// Many sections of one name each renamed, as a directive renames the section it makes:
// a section leaves its name's line at once, however many of the name were made after
// it. And names taken at the end by every section (link-once names, a name written with
// a key): the index is made anew from the list, the last of each name found.
TEST_F(SectionFlowTest, RenamingSectionsCostsNoWalkOfTheirNamesLine) {
  constexpr int kSections = 2000;
  SectionAdmin& admin = *runState().sectionAdmin;
  std::vector<Section*> made;
  for (int index = 0; index < kSections; ++index) made.push_back(section(".f"));
  std::vector<std::string> names;
  for (int index = 0; index < kSections; ++index) names.push_back(".f." + std::to_string(index));
  // Renaming starts with the section made first, which has 1999 younger ones of the same name
  // behind it. A search through those would add up to 1,999,000 steps over the loop; namesWalked()
  // has to stay at 0.
  for (int index = 0; index < kSections; ++index) {
    made[index]->setName(runState().stringBuffer->intern(names[index].c_str()));
    admin.renamed(made[index], ".f");
  }
  EXPECT_EQ(admin.namesWalked(), 0u);
  EXPECT_EQ(admin.lastNamed(".f"), nullptr);
  for (int index = 0; index < kSections; index += 97) EXPECT_EQ(admin.lastNamed(names[index].c_str()), made[index]);

  // `.t@k` beside `.t`, each taking the name `.t` at the end.
  std::vector<std::string> keyed;
  for (int index = 0; index < kSections; ++index) keyed.push_back(".t@" + std::to_string(index));
  std::vector<Section*> withKey;
  Section* lastPlain = nullptr;
  for (int index = 0; index < kSections; ++index) {
    withKey.push_back(section(keyed[index].c_str()));
    lastPlain = section(".t");
  }
  Section* lastKeyed = section(".t@last");
  // No renamed() call follows these, so the index still holds the old names until indexNames()
  // rebuilds it from the list.
  for (Section* renamed : withKey) renamed->setName(".t");
  lastKeyed->setName(".t");
  admin.indexNames();
  EXPECT_EQ(admin.lastNamed(".t"), lastKeyed);
  admin.unlink(lastKeyed);
  // With the youngest gone, the plain .t from the last round of the loop is next, as it was made
  // just after that round's keyed section.
  EXPECT_EQ(admin.lastNamed(".t"), lastPlain);
  EXPECT_EQ(admin.lastNamed(keyed[0].c_str()), nullptr);
  EXPECT_EQ(admin.namesWalked(), 0u);
}

}  // namespace
