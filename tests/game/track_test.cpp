/*
 * Checks stage loading from a game folder built on disk by support helpers. Synthetic stages are
 * loaded with Stage::load and compared with what was written, both field by field and by writing
 * the loaded data back to bytes. Further tables check the error message for each broken file, the
 * fields of a [MAPS] line, which anim list wins and the default general list. The rest covers anim
 * types, anims from the objects INI, whole-record reading of waypoints and objects, and chunk
 * centres that wrap around the road.
 */
#include "game/track.h"

#include <gtest/gtest.h>

#include <functional>

#include "plix/inifile.h"
#include "support/bytes.h"
#include "support/stage_writer.h"
#include "support/temp_dir.h"
#include "support/ini_text.h"

namespace torvane {
namespace {

using test::GameFolder;
using test::TempDir;

using test::ini_of;

// Sums the polygons in one slot over every chunk.
std::size_t polygon_count(const std::vector<RoadChunk>& chunks, std::size_t slot) {
  std::size_t n = 0;
  for (const auto& chunk : chunks) n += chunk.polygons[slot].size();
  return n;
}

// Re-serializing both stages with the same writers catches any field that reading drops. Anims are
// found by name through find_anim, and only their first frame is compared, so each written anim
// needs at least one frame.
void expect_same_contents(const Stage& loaded, const Stage& written) {
  EXPECT_EQ(loaded.file_name, written.file_name);
  EXPECT_EQ(loaded.title, written.title);
  EXPECT_EQ(loaded.road_textures, written.road_textures);
  EXPECT_EQ(loaded.music, written.music);
  ASSERT_EQ(loaded.road_chunks.size(), written.road_chunks.size());
  for (std::size_t slot = 0; slot < kRoadSlots; ++slot) {
    EXPECT_EQ(polygon_count(loaded.road_chunks, slot), polygon_count(written.road_chunks, slot)) << slot;
  }
  EXPECT_EQ(loaded.waypoints.size(), written.waypoints.size());
  EXPECT_EQ(loaded.objects.size(), written.objects.size());
  // Written again, everything read gives the same bytes.
  EXPECT_EQ(test::rmp_bytes(loaded.road_chunks), test::rmp_bytes(written.road_chunks));
  EXPECT_EQ(test::pmp_bytes(loaded.road_chunks), test::pmp_bytes(written.road_chunks));
  EXPECT_EQ(test::dmp_bytes(loaded.waypoints), test::dmp_bytes(written.waypoints));
  EXPECT_EQ(test::omp_bytes(loaded.objects), test::omp_bytes(written.objects));
  ASSERT_EQ(loaded.anims.size(), written.anims.size());
  for (const auto& [name, anim] : written.anims) {
    const StageAnim* found = loaded.find_anim(name);
    ASSERT_NE(found, nullptr) << name;
    ASSERT_EQ(found->frames.size(), anim.frames.size());
    EXPECT_EQ(found->frames[0].mesh, anim.frames[0].mesh);
    EXPECT_EQ(found->frames[0].texture, anim.frames[0].texture);
  }
}

// The same Stage is loaded twice, so the ring counts below also check that the second load
// replaces the strip's chunks and waypoints. On the strip the last waypoint's next is -1, which
// leaves the road open. On the ring it is 0, which closes the loop.
TEST(StageLoad, SyntheticStagesLoadByNumberIgnoringCase) {
  TempDir dir;
  GameFolder folder(dir.path());
  test::SyntheticStage strip = test::add_strip_stage(folder, 0);
  test::SyntheticStage ring = test::add_ring_stage(folder, 1);
  folder.write();

  Stage loaded;
  ASSERT_EQ(loaded.load(folder.game_dir(), strip.number, 0), "");
  expect_same_contents(loaded, strip.stage);
  EXPECT_EQ(loaded.road_chunks.size(), 40u);
  EXPECT_EQ(loaded.road_chunks[4].type1, 13);
  EXPECT_EQ(loaded.road_chunks[34].type1, 14);
  EXPECT_EQ(loaded.waypoints.back().next, -1);

  ASSERT_EQ(loaded.load(folder.game_dir(), ring.number, 0), "");
  expect_same_contents(loaded, ring.stage);
  EXPECT_EQ(loaded.road_chunks.size(), 48u);
  EXPECT_EQ(polygon_count(loaded.road_chunks, 0), 48u);
  EXPECT_EQ(polygon_count(loaded.road_chunks, 1), 96u);
  EXPECT_EQ(loaded.waypoints.size(), 48u);
  EXPECT_EQ(loaded.waypoints.back().next, 0);
  // Each computed chunk centre must match its waypoint in x and z.
  for (std::int32_t i = 0; i < 48; ++i) {
    Point3 centre = loaded.chunk_centre(i);
    EXPECT_NEAR(centre.x, loaded.waypoints[static_cast<std::size_t>(i)].position.x, 1e-3f);
    EXPECT_NEAR(centre.z, loaded.waypoints[static_cast<std::size_t>(i)].position.z, 1e-3f);
  }
}

// A small stage for the broken-fixture table: three chunks of the strip.
struct SmallStage {
  // Fields of the [MAPS] line in order: flag, file name, six road textures, title, music, value10,
  // three tint values and value14.
  std::optional<std::string> maps = "0,Etappe3,road,b,c,d,e,f,Title,2,10000,128,128,128,0";
  std::optional<std::vector<std::uint8_t>> rmp, pmp;
  SmallStage() {
    test::StripOptions options;
    options.chunks = 3;
    auto chunks = test::strip_road(options);
    rmp = test::rmp_bytes(chunks);
    pmp = test::pmp_bytes(chunks);
  }
  void write(GameFolder& folder) const {
    // The files are written in mixed case, while the expected messages use Vlugo.ini and Etappe3,
    // so loading must find files whatever their case. With maps reset, the section has no key 3.
    folder.add_text("vlugo.INI", maps ? "[MAPS]\r\n3=" + *maps + "\r\n" : "[MAPS]\r\n");
    if (rmp) folder.add_file("ETAPPE3.rmp", *rmp);
    if (pmp) folder.add_file("etappe3.PMP", *pmp);
  }
};

// Every case builds a fresh folder and starts from the valid three-chunk stage.
TEST(StageLoad, BrokenStagesGiveTheirMessages) {
  struct Case {
    const char* name;
    std::function<void(SmallStage&)> change;
    bool vlugo = true;
    std::string expected;
  };
  const Case cases[] = {
      {"fine", [](SmallStage&) {}, true, ""},
      {"no Vlugo.ini", [](SmallStage&) {}, false, "cannot read Vlugo.ini: No such file or directory"},
      {"no stage line", [](SmallStage& s) { s.maps.reset(); }, true, "Vlugo.ini [MAPS] has no stage 3"},
      {"14 fields", [](SmallStage& s) { s.maps = "0,Etappe3,a,b,c,d,e,f,T,2,1,1,1,1"; }, true,
       "Vlugo.ini [MAPS] has no stage 3"},
      {"16 fields", [](SmallStage& s) { *s.maps += ",extra"; }, true, ""},
      {"no .rmp", [](SmallStage& s) { s.rmp.reset(); }, true, "cannot read Etappe3.rmp: No such file or directory"},
      {"no .pmp", [](SmallStage& s) { s.pmp.reset(); }, true, "cannot read Etappe3.pmp: No such file or directory"},
      {"counts differ", [](SmallStage& s) { s.pmp->at(0) = 4; }, true,
       "Etappe3: the .rmp and .pmp chunk counts differ"},
      {"cut inside the last polygon", [](SmallStage& s) { s.rmp->resize(s.rmp->size() - 30); }, true,
       "Etappe3: the road files end early"},
      {"a count of two billion", [](SmallStage& s) {
         // Both files get a two-billion count in front of the real data. The counts agree, so the
         // failure must come from the data running out.
         test::ByteWriter rmp, pmp;
         rmp.i32(-1).u32(0).i32(2000000000).raw(*s.rmp);
         pmp.i32(2000000000).raw(*s.pmp);
         s.rmp = rmp.bytes();
         s.pmp = pmp.bytes();
       }, true, "Etappe3: the road files end early"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    GameFolder folder(dir.path());
    SmallStage small;
    c.change(small);
    small.write(folder);
    folder.write();
    // Deleting the INI after writing gives the missing-file case.
    if (!c.vlugo) std::remove((folder.game_dir() + "/vlugo.INI").c_str());
    Stage stage;
    EXPECT_EQ(stage.load(folder.game_dir(), 3, 0), c.expected);
  }
}

// Stage number -1 works as a key. "1" and "01" set the flag, while "2" and "yes" do not. A
// non-numeric or empty music or value10 reads as 0, and " 250 " is trimmed to 250.
TEST(StageLoad, MapsFields) {
  struct Case {
    std::string line;
    bool flag;
    std::int32_t music, value10, red;
  };
  const Case cases[] = {
      {"1,E,a,b,c,d,e,f,T,7,9,1,2,3,4", true, 7, 9, 1},
      {"01,E,a,b,c,d,e,f,T,x,,1,2,3,4,extra", true, 0, 0, 1},
      {"2,E,a,b,c,d,e,f,T,7,9,1,2,3,4", false, 7, 9, 1},
      {"yes,E,a,b,c,d,e,f,T,7,9, 250 ,2,3,4", false, 7, 9, 250},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    TempDir dir;
    GameFolder folder(dir.path());
    SmallStage small;
    folder.add_text("Vlugo.ini", "[MAPS]\r\n-1=" + c.line + "\r\n");
    folder.add_file("E.rmp", *small.rmp);
    folder.add_file("E.pmp", *small.pmp);
    folder.write();
    Stage stage;
    ASSERT_EQ(stage.load(folder.game_dir(), -1, 0), "");
    EXPECT_EQ(stage.flag, c.flag);
    EXPECT_EQ(stage.music, c.music);
    EXPECT_EQ(stage.value10, c.value10);
    EXPECT_EQ(stage.tint_red, c.red);
    EXPECT_EQ(stage.tint_green, 2);
    EXPECT_EQ(stage.value14, 4);
    EXPECT_EQ(stage.file_name, "E");
    EXPECT_EQ(stage.road_textures[3], "d");
    EXPECT_EQ(stage.title, "T");
  }
}

// Lists are applied general first, then the stage's list (key "2"), then the league's (key
// "league3"). Names match in any case, and a later list replaces an earlier one's anim of the same
// name. Loading league 4 points at a missing file, which does not make the load fail: tree then
// comes from the stage list.
TEST(StageLoad, AnimListsLaterListsWin) {
  TempDir dir;
  GameFolder folder(dir.path());
  test::SyntheticStage ring = test::add_ring_stage(folder, 2);
  StageAnim general{{{"g.msh", "g.tga"}}};
  StageAnim stage_list{{{"s.msh", "s.tga"}}};
  StageAnim league{{{"l.msh", "l.tga"}, {"l2.msh", ""}}};
  folder.add_text(test::kGeneralAnimFile, test::anim_list_text({{"Tree", general}, {"Sign", general}, {"Rock", general}}));
  folder.add_text("STAGE2.ini", test::anim_list_text({{"TREE", stage_list}, {"Sign", stage_list}}));
  folder.add_text("league3.INI", test::anim_list_text({{"tree", league}}));
  folder.set_ini_value(test::kVlugoIniFile, "3D Anims", "2", "Stage2.ini");
  folder.set_ini_value(test::kVlugoIniFile, "3D Anims", "league3", "League3.ini");
  folder.set_ini_value(test::kVlugoIniFile, "3D Anims", "league4", "Missing.ini");
  folder.write();

  Stage stage;
  ASSERT_EQ(stage.load(folder.game_dir(), 2, 3), "");
  EXPECT_EQ(stage.anims.size(), 3u);
  ASSERT_NE(stage.find_anim("TrEe"), nullptr);
  EXPECT_EQ(stage.find_anim("TrEe")->frames.size(), 2u);
  EXPECT_EQ(stage.find_anim("tree")->frames[0].mesh, "l.msh");
  EXPECT_EQ(stage.find_anim("tree")->frames[1].texture, "");
  EXPECT_EQ(stage.find_anim("sign")->frames[0].mesh, "s.msh");
  // The objects INI does not replace an anim the lists defined.
  EXPECT_EQ(stage.find_anim("rock")->frames[0].mesh, "g.msh");

  ASSERT_EQ(stage.load(folder.game_dir(), 2, 4), "");
  EXPECT_EQ(stage.find_anim("tree")->frames[0].mesh, "s.msh");
  EXPECT_EQ(stage.find_anim("nothing"), nullptr);
}

// With no "general" key, or with an empty one, the general list is still read from GEN_ANIM.INI.
TEST(StageLoad, GeneralAnimListDefaultsToGenAnim) {
  TempDir dir;
  GameFolder folder(dir.path());
  test::add_ring_stage(folder, 1);
  folder.write();
  Stage stage;
  ASSERT_EQ(stage.load(folder.game_dir(), 1, 0), "");
  ASSERT_NE(stage.find_anim("tree"), nullptr);  // from GEN_ANIM.INI, named nowhere

  // A second game folder in a subdirectory is loaded into the same Stage.
  GameFolder empty_value(dir.sub("b"));
  test::add_ring_stage(empty_value, 1);
  empty_value.set_ini_value(test::kVlugoIniFile, "3D Anims", "general", "");
  empty_value.write();
  ASSERT_EQ(stage.load(empty_value.game_dir(), 1, 0), "");
  EXPECT_NE(stage.find_anim("tree"), nullptr);
}

TEST(AnimList, FramesAndNames) {
  StageAnimMap anims;
  // An empty [config] entry is skipped. A name whose section is missing still gives an anim, with
  // no frames. Names are stored in lower case. Frame fields are trimmed, and a field after the
  // texture is ignored.
  add_anim_list(ini_of("[config]\ncount=4\n0=One\n1=\n2=NoCount\n3=Two\n"
                       "[one]\ncount=1\n0=tree.msh\n"
                       "[Two]\ncount=3\n0=a.msh , b.tga , x\n2=c\\d.msh,e/f.tga\n"),
                anims);
  ASSERT_EQ(anims.size(), 3u);
  EXPECT_EQ(anims["one"].frames.size(), 1u);
  EXPECT_EQ(anims["one"].frames[0].mesh, "tree.msh");
  EXPECT_EQ(anims["one"].frames[0].texture, "");
  EXPECT_TRUE(anims["nocount"].frames.empty());
  const auto& two = anims["two"].frames;
  ASSERT_EQ(two.size(), 3u);
  EXPECT_EQ(two[0].mesh, "a.msh");
  EXPECT_EQ(two[0].texture, "b.tga");
  EXPECT_EQ(two[1].mesh, "");  // missing key: an empty frame
  EXPECT_EQ(two[2].mesh, "c\\d.msh");  // names are used as written
  EXPECT_EQ(two[2].texture, "e/f.tga");
}

// Counts of two billion must not drive the loops: only keys present in the text become frames,
// anims or objects. That is why key 1999999998 still gives the one frame of type 0.
TEST(AnimList, HugeCountsAreBoundedByTheDocument) {
  StageAnimMap anims;
  add_anim_list(ini_of("[config]\ncount=2000000000\n1999999999=Big\n[big]\ncount=2000000000\n0=a.msh\n"), anims);
  ASSERT_EQ(anims.size(), 1u);
  EXPECT_LE(anims["big"].frames.size(), 6u);
  EXPECT_EQ(anims["big"].frames[0].mesh, "a.msh");

  std::vector<AnimType> types = read_anim_types(ini_of("[general]\nNrAnims=2000000000\n[type0]\nNrFrames=2000000000\n"
                                                       "Frame1999999998=4,100\n"));
  EXPECT_LE(types.size(), 5u);
  ASSERT_FALSE(types.empty());
  ASSERT_EQ(types[0].frames.size(), 1u);
  EXPECT_EQ(types[0].frames[0].frame, 4);

  StageAnimMap objects;
  add_object_anims(ini_of("[objects]\ncount=2000000000\n7=m.msh,t.tga,0,0,Far\n"), objects);
  EXPECT_EQ(objects.size(), 1u);
}

TEST(AnimTypes, Frames) {
  // Frame0 and Frame1 show that durations below 1 become 1. Frame2 has no duration and is dropped.
  // Frame3 shows that a non-numeric frame reads as 0. AnimNames are trimmed and lowered.
  std::vector<AnimType> types = read_anim_types(ini_of("[general]\nNrAnims=3\n"
                                                       "[type0]\nAnimNames=Pole, FLAG\nNrFrames=5\n"
                                                       "Frame0=3,0\nFrame1=3,-7\nFrame2=3\nFrame3=x,500\nFrame4=2,40\n"
                                                       "[type2]\nAnimNames=flag\nNrFrames=1\nFrame0=9,9\n"));
  ASSERT_EQ(types.size(), 3u);
  EXPECT_EQ(types[0].names, (std::vector<std::string>{"pole", "flag"}));
  ASSERT_EQ(types[0].frames.size(), 4u);
  const std::pair<std::int32_t, std::int32_t> expected[] = {{3, 1}, {3, 1}, {0, 500}, {2, 40}};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(types[0].frames[i].frame, expected[i].first) << i;
    EXPECT_EQ(types[0].frames[i].duration, expected[i].second) << i;
  }
  EXPECT_TRUE(types[1].frames.empty());  // [type1] is missing and still counts

  Stage stage;
  stage.anim_types = types;
  // "flag" names both type 0 and type 2, and the first type is returned.
  EXPECT_EQ(stage.anim_type_by_name("Flag"), &stage.anim_types[0]);
  EXPECT_EQ(stage.anim_type_by_name("post"), nullptr);
}

TEST(StageFiles, ObjectsIniAnims) {
  StageAnimMap anims;
  anims["tree"] = StageAnim{};
  // Fields are mesh, texture, two more values and a name. The anim already present for "tree" is
  // not replaced. An entry with four fields is ignored. "lamp" keeps the mesh from entry 1, not
  // from the later LAMP entry.
  add_object_anims(ini_of("[objects]\ncount=4\n0=a\\b\\m.msh, c/t.tga, 0, 0, Tree\n1=m.msh,t.tga,0,0,Lamp\n"
                          "2=too,few,fields,here\n3=x.msh,dir\\,0,0,LAMP\n"),
                   anims);
  EXPECT_TRUE(anims["tree"].frames.empty());
  ASSERT_EQ(anims.size(), 2u);
  EXPECT_EQ(anims["lamp"].frames[0].mesh, "m.msh");
  // file_name_of keeps the text after the last slash or backslash, which is empty when the text
  // ends with one.
  EXPECT_EQ(file_name_of("a\\b/c.tga"), "c.tga");
  EXPECT_EQ(file_name_of("dir\\"), "");
  EXPECT_EQ(file_name_of("plain"), "plain");
}

TEST(StageFiles, WaypointsAndObjectsTakeWholeRecords) {
  test::ByteWriter dmp;
  // The header claims 10 waypoints, but only three whole 36-byte records follow. The trailing 35
  // zero bytes are one short of a record and are not read.
  dmp.i32(10);
  for (int i = 0; i < 3; ++i) dmp.u32(1).i32(10).f32(1.5f).f32(2.5f).f32(i).i32(i + 1).u32(6).u32(7).u32(8);
  dmp.zeros(35);
  auto waypoints = read_waypoints(dmp.bytes());
  ASSERT_EQ(waypoints.size(), 3u);
  EXPECT_EQ(waypoints[2].kind, 10);
  EXPECT_EQ(waypoints[2].position.z, 2.0f);
  EXPECT_EQ(waypoints[2].next, 3);
  EXPECT_EQ(waypoints[2].words6_8, (std::array<std::uint32_t, 3>{6, 7, 8}));
  EXPECT_TRUE(read_waypoints(test::ByteWriter().i32(5).bytes()).empty());
  EXPECT_TRUE(read_waypoints({}).empty());

  test::ByteWriter omp;
  omp.i32(2);
  // A 68-byte object record. A name filling all 32 bytes is kept whole, and a shorter one stops at
  // its padding.
  omp.i32(4).i32(5).f32(1).f32(2).f32(3).f32(10).f32(20).f32(30).fixed(std::string(32, 'N'), 32).i32(9);
  omp.i32(1).i32(12).f32(0).f32(0).f32(0).f32(0).f32(0).f32(0).fixed("ab", 32).i32(0);
  auto objects = read_track_objects(omp.bytes());
  ASSERT_EQ(objects.size(), 2u);
  EXPECT_EQ(objects[0].name, std::string(32, 'N'));
  EXPECT_EQ(objects[0].kind, 5);
  EXPECT_EQ(objects[0].angles[2], 30.0f);
  EXPECT_EQ(objects[0].sound, 9);
  EXPECT_EQ(objects[1].name, "ab");
  // A negative count gives no objects even with a full record present.
  EXPECT_EQ(read_track_objects(test::ByteWriter().i32(-3).zeros(68).bytes()).size(), 0u);
}

TEST(StageFiles, ChunkCentreWrapsAroundTheRing) {
  Stage stage;
  test::StripOptions options;
  options.chunks = 5;
  stage.road_chunks = test::strip_road(options);
  stage.road_chunks[2].polygons[0].clear();
  stage.road_chunks[2].centre = {7, 8, 9};
  struct Case {
    std::int64_t index;
    float z;
  };
  // Chunk i of the strip is centred at z = 100i + 50. The index wraps modulo 5 onto 0..4, so
  // 2147483646 gives chunk 1 (150) and -2147483647 gives chunk 3 (350). Both ±2^31 edge cases land
  // on chunk 2 and return its stored z of 9. The index type is 64-bit, so these values pass in
  // without overflow.
  const Case cases[] = {{0, 50}, {-1, 450}, {5, 50}, {-5, 50}, {2147483646LL, 150}, {-2147483647LL, 350}, {2147483647LL, 9}, {-2147483648LL, 9}};
  for (const auto& c : cases) EXPECT_EQ(stage.chunk_centre(c.index).z, c.z) << c.index;
  EXPECT_EQ(stage.chunk_centre(7).z, 9.0f);  // chunk 2 has no slot-0 polygons: its stored centre
  EXPECT_EQ(Stage{}.chunk_centre(3).z, 0.0f);  // no road: no crash
}

}  // namespace
}  // namespace torvane
