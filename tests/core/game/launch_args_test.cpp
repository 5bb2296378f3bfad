/*
 * Tests build_launch_args and substitute_vars. build_launch_args turns a vanilla version file, a
 * loader version file, the player, an optional server and the launcher Opts into the full Java
 * argument list; substitute_vars fills ${name} placeholders. Real version files from
 * VDH_FIXTURES_DIR are checked whole on Linux and in part on Windows. The platform descriptor
 * decides which native libraries apply and which separator joins the class and module paths. Small
 * inline files then show one rule each: library order and de-duplication, feature rules, memory
 * clamping and one-pass substitution.
 */
#include "game/launch_args.hpp"

#include <algorithm>

#include <gtest/gtest.h>

#include "fakes/test_support.hpp"

namespace vdh::game {
namespace {

namespace fs = std::filesystem;

// Reads and parses a file from the fixtures folder. A malformed file throws, which fails the
// calling test.
Json fixture(const std::string& name) {
  return Json::parse(fakes::read_file(fs::path(VDH_FIXTURES_DIR) / name));
}

// Cuts text at every occurrence of sep and keeps empty pieces. For example, "a::b" split on ":"
// finds ":" at 1, giving "a" with pos at 2. It finds ":" again at 2, giving "" with pos at 3. The
// rest, "b", is pushed after the loop. Text without sep gives a single piece.
std::vector<std::string> split(const std::string& text, std::string_view sep) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  for (auto hit = text.find(sep); hit != std::string::npos; hit = text.find(sep, pos)) {
    out.push_back(text.substr(pos, hit - pos));
    pos = hit + sep.size();
  }
  out.push_back(text.substr(pos));
  return out;
}

// The name, uuid and access token are expected verbatim after --username, --uuid and
// --accessToken.
const Player kPlayer{"Steve_99", "0123456789abcdef0123456789abcdef", "mc-access-token"};

// The real 1.21.1 and Forge 47.1.46 files on this system, with every launcher option set.
TEST(LaunchArgs, RealVersionFilesOnLinux) {
  // g is the game folder, G its text, and L (below) its libraries folder. All three are used to
  // spell out expected paths.
  const fs::path g = "/games/vdh/game";
  const std::string G = g.string();
  Opts opts;
  // 64 is above the cap, so the list starts with -Xmx32G.
  opts.ram = 64;
  opts.width = 1280;
  opts.height = 720;
  opts.fullscreen = true;
  opts.tutorial = true;
  opts.join = "AbCd1234";
  auto args = build_launch_args(g, fixture("1.21.1.json"), fixture("forge-1.20.1-47.1.46.json"), kPlayer,
                                std::string("mc.example.org:25565"), opts, platform::linux_descriptor());

  // The class path is pulled out of the result and copied into the expected list, then checked
  // entry by entry further down.
  auto cp_at = std::find(args.begin(), args.end(), "-cp");
  ASSERT_NE(cp_at, args.end());
  ASSERT_NE(cp_at + 1, args.end());
  const std::string cp = *(cp_at + 1);
  const std::string L = G + "/libraries";
  // Expected order: the memory flag, the tutorial and join properties from Opts, and the version
  // files' JVM arguments with folders substituted. Then come the main class and the game
  // arguments, with the loader's game arguments after the vanilla ones and --fullscreen appended
  // at the very end.
  const std::vector<std::string> expected = {
      "-Xmx32G",
      "-Dvardenholt.tutorial=true",
      "-Dvardenholt.join=AbCd1234",
      "-Djava.library.path=" + G + "/natives",
      "-Djna.tmpdir=" + G + "/natives",
      "-Dorg.lwjgl.system.SharedLibraryExtractPath=" + G + "/natives",
      "-Dio.netty.native.workdir=" + G + "/natives",
      "-Dminecraft.launcher.brand=vdh-launcher",
      "-Dminecraft.launcher.version=0.1.27",
      "-cp",
      cp,
      "-Djava.net.preferIPv6Addresses=system",
      "-DignoreList=bootstraplauncher,securejarhandler,asm-commons,asm-util,asm-analysis,asm-tree,asm,JarJarFileSystems,"
      "client-extra,fmlcore,javafmllanguage,lowcodelanguage,mclanguage,forge-,1.20.1-forge-47.1.46.jar",
      "-DmergeModules=jna-5.10.0.jar,jna-platform-5.10.0.jar",
      "-DlibraryDirectory=" + L,
      "-p",
      L + "/cpw/mods/bootstraplauncher/1.1.2/bootstraplauncher-1.1.2.jar:" + L +
          "/cpw/mods/securejarhandler/2.1.10/securejarhandler-2.1.10.jar:" + L +
          "/org/ow2/asm/asm-commons/9.5/asm-commons-9.5.jar:" + L + "/org/ow2/asm/asm-util/9.5/asm-util-9.5.jar:" + L +
          "/org/ow2/asm/asm-analysis/9.5/asm-analysis-9.5.jar:" + L + "/org/ow2/asm/asm-tree/9.5/asm-tree-9.5.jar:" +
          L + "/org/ow2/asm/asm/9.5/asm-9.5.jar:" + L +
          "/net/minecraftforge/JarJarFileSystems/0.3.19/JarJarFileSystems-0.3.19.jar",
      "--add-modules",
      "ALL-MODULE-PATH",
      "--add-opens",
      "java.base/java.util.jar=cpw.mods.securejarhandler",
      "--add-opens",
      "java.base/java.lang.invoke=cpw.mods.securejarhandler",
      "--add-exports",
      "java.base/sun.security.util=cpw.mods.securejarhandler",
      "--add-exports",
      "jdk.naming.dns/com.sun.jndi.dns=java.naming",
      "cpw.mods.bootstraplauncher.BootstrapLauncher",
      "--username", "Steve_99",
      "--version", "1.20.1-forge-47.1.46",
      "--gameDir", ".",
      "--assetsDir", G + "/assets",
      "--assetIndex", "17",
      "--uuid", "0123456789abcdef0123456789abcdef",
      "--accessToken", "mc-access-token",
      "--clientId", "00000000402b5328",
      "--xuid", "0",
      "--userType", "msa",
      "--versionType", "release",
      "--width", "1280",
      "--height", "720",
      "--quickPlayMultiplayer", "mc.example.org:25565",
      "--launchTarget", "forgeclient",
      "--fml.forgeVersion", "47.1.46",
      "--fml.mcVersion", "1.20.1",
      "--fml.forgeGroup", "net.minecraftforge",
      "--fml.mcpVersion", "20230612.114412",
      "--fullscreen",
  };
  EXPECT_EQ(args, expected);

  // Class path: the 29 Forge libraries first, then the 56 vanilla ones that apply on Linux,
  // then the profile jar.
  auto entries = split(cp, ":");
  // 29 loader libraries + 56 vanilla libraries + 1 profile jar = 86 entries.
  ASSERT_EQ(entries.size(), 29u + 56u + 1u);
  EXPECT_EQ(entries[0], L + "/cpw/mods/securejarhandler/2.1.10/securejarhandler-2.1.10.jar");
  EXPECT_EQ(entries[28], L + "/net/minecraftforge/fmlearlydisplay/1.20.1-47.1.46/fmlearlydisplay-1.20.1-47.1.46.jar");
  EXPECT_EQ(entries[29], L + "/com/github/oshi/oshi-core/6.4.10/oshi-core-6.4.10.jar");
  EXPECT_EQ(entries.back(), G + "/versions/1.20.1-forge-47.1.46/1.20.1-forge-47.1.46.jar");
  EXPECT_NE(std::find(entries.begin(), entries.end(), L + "/org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3-natives-linux.jar"),
            entries.end());
  // Only Linux natives may appear; the Windows and macOS natives and the macOS-only bridge library
  // must be filtered out.
  for (const auto& e : entries) {
    EXPECT_EQ(e.find("natives-windows"), std::string::npos) << e;
    EXPECT_EQ(e.find("natives-macos"), std::string::npos) << e;
    EXPECT_EQ(e.find("java-objc-bridge"), std::string::npos) << e;
  }
}

TEST(LaunchArgs, RealVersionFilesOnWindowsWithoutServerOrResolution) {
  Opts opts;
  // A width of 0 means no custom resolution. The height is then ignored and no --width or --height
  // appears.
  opts.width = 0;
  opts.height = 720;  // ignored without a width
  auto args = build_launch_args("C:\\vdh\\game", fixture("1.21.1.json"), fixture("forge-1.20.1-47.1.46.json"),
                                kPlayer, std::nullopt, opts, platform::windows_descriptor());
  ASSERT_GE(args.size(), 3u);
  // Without ram set the heap defaults to 4G, and the Windows rules add the heap-dump flag right
  // after it.
  EXPECT_EQ(args[0], "-Xmx4G");
  EXPECT_EQ(args[1], "-XX:HeapDumpPath=MojangTricksIntelDriversForPerformance_javaw.exe_minecraft.exe.heapdump");
  for (const char* absent : {"--width", "--quickPlayMultiplayer", "--fullscreen", "-Dvardenholt.tutorial=true",
                             "-XstartOnFirstThread", "-Xss1M", "--demo"})
    EXPECT_EQ(std::find(args.begin(), args.end(), absent), args.end()) << absent;
  auto cp_at = std::find(args.begin(), args.end(), "-cp");
  ASSERT_NE(cp_at, args.end());
  // On Windows the class path is joined with ";" rather than ":".
  auto entries = split(*(cp_at + 1), ";");
  // 46 unconditional vanilla libraries and the 8 natives-windows ones; -x86 and -arm64 dropped.
  EXPECT_EQ(entries.size(), 29u + 46u + 8u + 1u);
  std::size_t natives = 0;
  for (const auto& e : entries) {
    if (e.find("natives-windows") != std::string::npos) ++natives;
    EXPECT_FALSE(e.ends_with("-x86.jar") || e.ends_with("-arm64.jar")) << e;
  }
  // All 8 Windows natives counted here are the plain ones; the -x86 and -arm64 variants were
  // excluded above.
  EXPECT_EQ(natives, 8u);
  auto p_at = std::find(args.begin(), args.end(), "-p");
  ASSERT_NE(p_at, args.end());
  // The module path uses the same ";" separator and holds the 8 entries that follow -p.
  EXPECT_EQ(split(*(p_at + 1), ";").size(), 8u);
}

TEST(LaunchArgs, MemoryIsClamped) {
  // Below 2 (including 0) gives 2G and above 32 gives 32G. The largest u32, 4294967295, still
  // gives 32G, so a huge value does not overflow.
  const std::pair<std::uint32_t, const char*> cases[] = {{0, "-Xmx2G"},   {1, "-Xmx2G"},  {2, "-Xmx2G"},
                                                         {6, "-Xmx6G"},   {32, "-Xmx32G"}, {33, "-Xmx32G"},
                                                         {4294967295u, "-Xmx32G"}};
  for (auto [ram, text] : cases) {
    Opts opts;
    opts.ram = ram;
    // The platform argument is left to its default here. Empty version files contribute no
    // libraries or arguments.
    auto args = build_launch_args("/g", Json::object(), Json::object(), kPlayer, std::nullopt, opts);
    // Nothing but the memory and the (missing, so empty) main class.
    EXPECT_EQ(args, (LaunchArgs{text, ""})) << ram;
  }
}

// Small version files that show one rule each.
Json small_vanilla() {
  // Covers a library shared with the loader file, one only here, one without an artifact and one
  // whose artifact has no path. It also has game arguments with an unknown variable, rules keyed
  // on features, an empty rule list, an entry without rules, a rule without a value, and bare
  // numbers.
  return Json::parse(R"({
    "assetIndex": {"id": 5},
    "libraries": [
      {"name": "a:shared:1", "downloads": {"artifact": {"path": "a/shared-1.jar"}}},
      {"name": "a:own:1", "downloads": {"artifact": {"path": "a/own-1.jar"}}},
      {"name": "a:noartifact:1", "downloads": {}},
      {"name": "a:nopath:1", "downloads": {"artifact": {}}}
    ],
    "arguments": {
      "jvm": ["-cp", "${classpath}"],
      "game": [
        "--name=${auth_player_name}", "--index=${assets_index_name}", "--keep=${not_a_variable}",
        {"rules": [{"action": "allow", "features": {"has_custom_resolution": true}}],
         "value": ["--width", "${resolution_width}", "--height", "${resolution_height}", 7]},
        {"rules": [], "value": "--never"},
        {"rules": [{"action": "allow", "features": {"is_quick_play_multiplayer": true}}],
         "value": "--server=${quickPlayMultiplayer}"},
        {"value": "--unguarded"},
        {"rules": [{"action": "allow"}]},
        5
      ]
    }
  })");
}

Json small_forge() {
  // The loader file lists its own library before a repeat of the vanilla shared one and adds one
  // game argument.
  return Json::parse(R"({
    "id": "test-forge",
    "libraries": [
      {"name": "f:first:1", "downloads": {"artifact": {"path": "f/first-1.jar", "url": ""}}},
      {"name": "a:shared:1", "downloads": {"artifact": {"path": "a/shared-1.jar"}}}
    ],
    "arguments": {"game": ["--forge"]}
  })");
}

TEST(LaunchArgs, SmallFilesShowEachRule) {
  Opts opts;
  opts.width = 1920;
  // A width alone turns on the resolution rule, and the height is passed through as "0".
  opts.height = 0;
  opts.tutorial = true;
  opts.join = "ABCD1234";
  // The player name is itself placeholder text, to show that an inserted value is never expanded a
  // second time.
  Player hostile{"${auth_access_token}", "u", "secret"};
  auto args = build_launch_args("/g", small_vanilla(), small_forge(), hostile, std::nullopt, opts,
                                platform::linux_descriptor());
  // The empty rule list (--never), the quick-play entry with no server, the rule without a value,
  // and the numbers 5 and 7 all produce nothing.
  const LaunchArgs expected = {
      "-Xmx4G",
      "-Dvardenholt.tutorial=true",
      "-Dvardenholt.join=ABCD1234",
      "-cp",
      // Forge first, the shared library once at its Forge place, no entry without an
      // artifact, the libraries folder for an artifact without a path, the profile jar last.
      "/g/libraries/f/first-1.jar:/g/libraries/a/shared-1.jar:/g/libraries/a/own-1.jar:/g/libraries:"
      "/g/versions/test-forge/test-forge.jar",
      "",  // no mainClass
      // A value is inserted as it is, never expanded again.
      "--name=${auth_access_token}",
      "--index=",  // an asset index id that is not text
      "--keep=${not_a_variable}",
      "--width", "1920", "--height", "0",
      "--unguarded",
      "--forge",
  };
  EXPECT_EQ(args, expected);
}

// Any server text turns on the quick-play feature and is inserted as given, even ":25565" with no
// host.
TEST(LaunchArgs, ServerTextTurnsOnQuickPlay) {
  Opts opts;
  auto args = build_launch_args("/g", small_vanilla(), small_forge(), kPlayer, std::string(":25565"), opts,
                                platform::linux_descriptor());
  EXPECT_NE(std::find(args.begin(), args.end(), "--server=:25565"), args.end());
  EXPECT_EQ(std::find(args.begin(), args.end(), "--width"), args.end());
}

TEST(SubstituteVars, OnePassOverTheText) {
  // b's value is "${a}", so a second expansion pass would show up in the first case.
  VarTable vars{{"a", "A"}, {"b", "${a}"}, {"empty", ""}};
  // One left-to-right pass. "${a}${b}" gives "A${a}" because inserted text is not scanned again.
  // Unknown names and an unclosed "${" stay as written. A lone "$" before "${a}" is kept. The
  // inner placeholder of "${${a}}" is filled while the outer braces stay. An empty value removes
  // its placeholder.
  const std::pair<const char*, const char*> cases[] = {
      {"${a}${b}", "A${a}"},     {"x${a}y", "xAy"},          {"${unknown}", "${unknown}"},
      {"${", "${"},              {"${a", "${a"},             {"$${a}", "$A"},
      {"${${a}}", "${A}"},       {"${empty}-", "-"},         {"", ""},
  };
  for (auto [in, out] : cases) EXPECT_EQ(substitute_vars(in, vars), out) << in;
}

}  // namespace
}  // namespace vdh::game
