// Template parsing: ids resolved once, parents ordered first, every malformed file refused
// with a message instead of a crash.
#include "Fixture.h"

#include <functional>

using namespace model2d_test;

TEST(ModelTemplate, ParsesParametersPartsAndSettings) {
    auto t = loadTemplate();
    ASSERT_TRUE(t);
    EXPECT_EQ(t->name(), "T");
    EXPECT_FLOAT_EQ(t->pixelsPerUnit(), 100);
    // The count belongs to the fixture's document and changes with it.
    ASSERT_EQ(t->parameters().size(), 11u);
    // The index is a position in parameters(). Unknown names, the empty one included, give -1, so
    // the result must be checked before it is used.
    const int scale = t->paramIndex("Scale");
    ASSERT_GE(scale, 0);
    EXPECT_EQ(t->parameters()[scale].id, "Scale");
    EXPECT_FLOAT_EQ(t->parameters()[scale].defaultValue, 2);
    EXPECT_EQ(t->paramIndex("Nope"), -1);
    EXPECT_EQ(t->paramIndex(""), -1);

    // "head" is listed before its parent; the template puts parents first.
    const int body = t->partIndex("body"), head = t->partIndex("head"), group = t->partIndex("group");
    // The comparisons below would also hold for a missing "body" at -1, so its index is checked
    // first.
    ASSERT_GE(body, 0);
    // The chain is body, head, group. With parents stored first, one pass from front to back meets
    // a parent before its children.
    EXPECT_LT(body, head);
    EXPECT_LT(head, group);
    EXPECT_EQ(t->parts()[head].parent, body);
    EXPECT_EQ(t->parts()[group].parent, head);
    EXPECT_EQ(t->parts()[body].parent, -1);
    ASSERT_TRUE(t->parts()[head].sprite);
    EXPECT_EQ(t->parts()[head].sprite->width, 40);
    // A part without a picture is valid. It has no sprite but can still carry children or be a
    // link in the chain.
    EXPECT_FALSE(t->parts()[group].sprite);

    std::vector<std::string> drawn;
    for (int i : t->drawOrder()) drawn.push_back(t->parts()[i].id);
    // The draw order is a separate list of indices into parts(), sorted by "order": 5, 10, 15, 20.
    // It does not follow the parents-first storage, and it includes "group" although that has
    // nothing to draw.
    EXPECT_EQ(drawn, (std::vector<std::string>{"group", "body", "outfit", "head"}));

    EXPECT_EQ(t->blink().parameters.size(), 1u);
    EXPECT_EQ(t->lookAt().terms.size(), 3u);
    ASSERT_EQ(t->physics().size(), 1u);
    EXPECT_EQ(t->physics()[0].outputs.size(), 2u);
}

TEST(ModelTemplate, EqualOrdersKeepFileOrderAndScaleBindsBothAxes) {
    Json doc = modelJson();
    // With all orders equal, just the tie-break is left to decide.
    for (Json& p : doc["parts"]) p["order"] = 1;
    // parts[2] is "outfit". Its opacity binding is replaced by a single one on "scale".
    doc["parts"][2]["bindings"] =
        Json::parse(R"([{ "parameter": "Scale", "property": "scale", "keys": [[0, 0], [4, 2]] }])");
    auto t = loadTemplate(doc);
    ASSERT_TRUE(t);
    std::vector<std::string> drawn;
    for (int i : t->drawOrder()) drawn.push_back(t->parts()[i].id);
    // "head" comes first as in the file, although storage puts "body" before it. Ties must
    // therefore be broken by file position and not by index in parts().
    EXPECT_EQ(drawn, (std::vector<std::string>{"head", "body", "outfit", "group"}));
    const PartDef& outfit = t->parts()[t->partIndex("outfit")];
    // One "scale" entry becomes two bindings, one for each axis. All bindings share one flat list,
    // and a part owns the bindingCount entries that start at firstBinding.
    ASSERT_EQ(outfit.bindingCount, 2u);
    EXPECT_EQ(t->bindings()[outfit.firstBinding].property, PartProperty::ScaleX);
    EXPECT_EQ(t->bindings()[outfit.firstBinding + 1].property, PartProperty::ScaleY);
}

TEST(ModelTemplate, RefusesMalformedFiles) {
    // A case edits a valid document in place and gives a piece of the message that the edit must
    // cause.
    struct Case {
        const char* name;
        std::function<void(Json&)> change;
        const char* error;
    };
    // The positions follow the fixture: parts[0] is "head" and parts[1] is "body". Parameter 0
    // runs from -30 to 30, so a min of 40 and a default of 31 each break one rule. Giving "body"
    // the parent "group" closes the loop body, group, head, body, while the "own parent" case is
    // the shortest loop there is.
    const Case cases[] = {
        {"no format", [](Json& d) { d.erase("format"); }, "no \"format\""},
        {"newer format", [](Json& d) { d["format"] = 2; }, "unsupported format 2"},
        {"format as text", [](Json& d) { d["format"] = "1"; }, "unsupported format"},
        {"no canvas", [](Json& d) { d.erase("canvas"); }, "missing \"canvas\""},
        {"zero pixels per unit", [](Json& d) { d["canvas"]["pixelsPerUnit"] = 0; }, "pixelsPerUnit"},
        {"parameters not a list", [](Json& d) { d["parameters"] = Json::object(); }, "parameters: expected an array"},
        {"min as text", [](Json& d) { d["parameters"][0]["min"] = "low"; }, "expected a number"},
        {"duplicate parameter", [](Json& d) { d["parameters"].push_back(d["parameters"][0]); }, "declared twice"},
        {"min above max", [](Json& d) { d["parameters"][0]["min"] = 40; }, "min is above max"},
        {"default outside range", [](Json& d) { d["parameters"][0]["default"] = 31; }, "default is outside"},
        {"empty parameter id", [](Json& d) { d["parameters"][0]["id"] = ""; }, "non-empty string"},
        {"duplicate part", [](Json& d) { d["parts"].push_back(d["parts"][1]); }, "declared twice"},
        {"unknown parent", [](Json& d) { d["parts"][0]["parent"] = "torso"; }, "unknown part \"torso\""},
        {"parent cycle", [](Json& d) { d["parts"][1]["parent"] = "group"; }, "loops back"},
        {"own parent", [](Json& d) { d["parts"][1]["parent"] = "body"; }, "loops back"},
        {"missing picture", [](Json& d) { d["parts"][0]["picture"] = "hat"; }, "picture \"hat\" not found"},
        {"opacity above 1", [](Json& d) { d["parts"][0]["opacity"] = 2; }, "within 0"},
        {"order not integer", [](Json& d) { d["parts"][0]["order"] = 1.5; }, "expected an integer"},
        {"pivot not a pair", [](Json& d) { d["parts"][0]["pivot"] = Json::array({1}); }, "expected [x, y]"},
        {"binding unknown parameter", [](Json& d) { d["parts"][0]["bindings"][0]["parameter"] = "Nope"; },
         "unknown parameter \"Nope\""},
        {"binding unknown property", [](Json& d) { d["parts"][0]["bindings"][0]["property"] = "skew"; },
         "unknown property"},
        {"keys going back", [](Json& d) { d["parts"][0]["bindings"][0]["keys"] = Json::parse("[[1, 0], [0, 1]]"); },
         "must not decrease"},
        {"no keys", [](Json& d) { d["parts"][0]["bindings"][0]["keys"] = Json::array(); }, "no keys"},
        {"key not a pair", [](Json& d) { d["parts"][0]["bindings"][0]["keys"] = Json::parse("[[1]]"); },
         "expected [input, value]"},
        {"unknown interpolation", [](Json& d) { d["parts"][0]["bindings"][0]["interpolation"] = "cubic"; },
         "\"linear\" or \"step\""},
        {"blink unknown parameter", [](Json& d) { d["blink"]["parameters"][0] = "Eyes"; },
         "unknown parameter \"Eyes\""},
        {"blink interval reversed",
         [](Json& d) {
             // Both numbers would be fine alone. Their order makes the shortest wait longer than
             // the longest.
             d["blink"]["interval"] = Json::array({3, 1});
         },
         "blink.interval"},
        {"breath zero period", [](Json& d) { d["breath"][0]["period"] = 0; }, "period"},
        {"look-at axis z", [](Json& d) { d["lookAt"]["parameters"][0]["axis"] = "z"; }, "\"x\" or \"y\""},
        {"look-at zero smoothing", [](Json& d) { d["lookAt"]["smoothTime"] = 0; }, "smoothTime"},
        {"physics zero stiffness", [](Json& d) { d["physics"][0]["stiffness"] = 0; }, "stiffness"},
        {"physics no outputs", [](Json& d) { d["physics"][0]["outputs"] = Json::array(); }, "must not be empty"},
        {"physics unknown input", [](Json& d) { d["physics"][0]["inputs"][0]["parameter"] = "Wind"; },
         "unknown parameter \"Wind\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a new copy, so the edits do not pile up and the one change is the
        // sole reason for the refusal.
        Json doc = modelJson();
        c.change(doc);
        std::string error;
        EXPECT_FALSE(ModelTemplate::parse(doc.dump(), pictures(), &error));
        // The message is checked too, because a file refused for some other reason would otherwise
        // pass. Matching a piece of it leaves the rest of the wording free to change.
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

TEST(ModelTemplate, RefusesAFileNestedDeeperThanAnyModel) {
    std::string error;
    // A parser that recurses for each bracket could run out of stack on two million of them, which
    // would end the whole test program. The text is also unclosed, so the message must show that
    // the depth limit stopped it and not a plain syntax error.
    EXPECT_FALSE(ModelTemplate::parse(std::string(2'000'000, '['), pictures(), &error));
    EXPECT_NE(error.find("nested deeper"), std::string::npos) << error;
}

TEST(ModelTemplate, RefusesTextThatIsNoModel) {
    // The texts cover empty input, words, a cut-off object, top-level values that are not objects,
    // and an object that has a format and nothing else.
    const char* texts[] = {"", "not json", "[]", "{\"format\": 1", "42", "{\"format\": 1}", "null"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        std::string error;
        EXPECT_FALSE(ModelTemplate::parse(text, pictures(), &error));
        // The reasons differ from text to text, so it is enough that some message is given.
        EXPECT_FALSE(error.empty());
    }
}

TEST(ModelTemplate, NoPictureLookupMeansPicturesAreMissing) {
    std::string error;
    // A null lookup is accepted and acts like one that finds nothing. A model that names pictures
    // is still refused rather than loaded without them.
    EXPECT_FALSE(ModelTemplate::parse(modelJson().dump(), nullptr, &error));
    EXPECT_NE(error.find("not found"), std::string::npos) << error;
}

TEST(MotionClip, ParsesCurvesEventsAndDefaults) {
    std::string error;
    auto c = MotionClip::parse(R"({ "format": 1, "duration": 2, "loop": true,
        "curves": [ { "parameter": "A", "keys": [[0, 0], [2, 1]] },
                    { "part": "arm", "interpolation": "step", "keys": [[0, 1], [1, 0]] } ],
        "events": [ { "time": 1.5, "name": "late" }, { "time": 0.5, "name": "early" } ] })",
                               "4", &error);
    ASSERT_TRUE(c) << error;
    // The name comes from the argument, as the JSON holds none.
    EXPECT_EQ(c->name, "4");
    EXPECT_TRUE(c->loop);
    // The text gives no fades, so both take the default of 0.25 s.
    EXPECT_FLOAT_EQ(c->fadeIn, 0.25f);
    EXPECT_FLOAT_EQ(c->fadeOut, 0.25f);
    ASSERT_EQ(c->curves.size(), 2u);
    // A curve that names a "part" instead of a "parameter" drives that part's opacity.
    EXPECT_EQ(c->curves[1].target, MotionCurve::Target::PartOpacity);
    // Without an "interpolation" entry the curve is linear: half way between the keys (0, 0) and
    // (2, 1) it gives 0.5.
    EXPECT_FLOAT_EQ(c->curves[0].valueAt(1), 0.5f);
    // A step curve holds a key's value until the next key's time and takes the new value exactly
    // there: still 1 at 0.99 s, then 0 at 1 s.
    EXPECT_FLOAT_EQ(c->curves[1].valueAt(0.99f), 1);
    EXPECT_FLOAT_EQ(c->curves[1].valueAt(1), 0);
    ASSERT_EQ(c->events.size(), 2u);
    // The file lists "late" at 1.5 s first, so the parser has to sort events by time.
    EXPECT_EQ(c->events[0].name, "early");
}

TEST(MotionClip, RefusesMalformedClips) {
    struct Case {
        const char* text;
        const char* error;
    };
    // Each text is complete except for the one rule it breaks. A curve must name either a
    // parameter or a part, so naming neither and naming both give the same message. The event at 2
    // s lies past the end of a 1 s clip.
    const Case cases[] = {
        {"{]", "not valid JSON"},
        {R"({ "duration": 1, "curves": [] })", "no \"format\""},
        {R"({ "format": 0, "duration": 1, "curves": [] })", "unsupported format 0"},
        {R"({ "format": 1, "curves": [] })", "missing \"duration\""},
        {R"({ "format": 1, "duration": 0, "curves": [] })", "duration: must be positive"},
        {R"({ "format": 1, "duration": 1, "fadeIn": -1, "curves": [] })", "must not be negative"},
        {R"({ "format": 1, "duration": 1, "loop": 1, "curves": [] })", "true or false"},
        {R"({ "format": 1, "duration": 1 })", "missing \"curves\""},
        {R"({ "format": 1, "duration": 1, "curves": [ { "keys": [[0, 1]] } ] })", "exactly one"},
        {R"({ "format": 1, "duration": 1, "curves": [ { "parameter": "A", "part": "B", "keys": [[0, 1]] } ] })",
         "exactly one"},
        {R"({ "format": 1, "duration": 1, "curves": [ { "parameter": "A", "keys": [[1, 1], [0, 1]] } ] })",
         "must not decrease"},
        {R"({ "format": 1, "duration": 1, "curves": [ { "parameter": "A", "keys": "fast" } ] })", "expected an array"},
        {R"({ "format": 1, "duration": 1, "curves": [], "events": [ { "time": 2, "name": "x" } ] })",
         "outside the clip"},
        {R"({ "format": 1, "duration": 1, "curves": [], "events": [ { "time": 0 } ] })", "missing \"name\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        EXPECT_FALSE(MotionClip::parse(c.text, "x", &error));
        // As with templates, the message shows that the clip was refused for the intended reason.
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}
