// Stands in for the Forge installer in tests: `java -jar <this> --installClient <game>`.
// What it does is baked into the jar as standin.properties (see tests/fakes/mirror.cpp):
//   id            the profile id; profile.json is written to versions/<id>/<id>.json
//   local.count   libraries built "locally": local/<n> is written to libraries/<local.<n>.path>
//   write         false = write nothing
//   stdout.lines  lines printed to standard output ("installer line <n>")
//   stderr.lines  lines printed to standard error
//   exit          exit code
//   hang          true = write the process id to standin.pid in the working folder and sleep
// Every run appends "<working folder>\t<arguments>" to standin-runs.log in the working folder.
import java.io.FileOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.StandardOpenOption;
import java.util.Properties;

public class ForgeInstallerStandIn {
  private static byte[] resource(String name) throws IOException {
    try (InputStream in = ForgeInstallerStandIn.class.getResourceAsStream("/" + name)) {
      if (in == null) throw new IOException("missing resource " + name);
      return in.readAllBytes();
    }
  }

  private static void write(Path file, byte[] bytes) throws IOException {
    Files.createDirectories(file.getParent());
    try (FileOutputStream out = new FileOutputStream(file.toFile())) {
      out.write(bytes);
    }
  }

  public static void main(String[] args) throws Exception {
    Properties p = new Properties();
    try (InputStream in = ForgeInstallerStandIn.class.getResourceAsStream("/standin.properties")) {
      if (in != null) p.load(in);
    }
    Path cwd = Paths.get("").toAbsolutePath();
    Files.writeString(cwd.resolve("standin-runs.log"), cwd + "\t" + String.join(" ", args) + "\n",
        StandardCharsets.UTF_8, StandardOpenOption.CREATE, StandardOpenOption.APPEND);
    if (args.length != 2 || !args[0].equals("--installClient")) {
      System.out.println("usage: --installClient <folder>");
      System.exit(2);
    }
    if (Boolean.parseBoolean(p.getProperty("hang", "false"))) {
      Files.writeString(cwd.resolve("standin.pid"), Long.toString(ProcessHandle.current().pid()));
      Thread.sleep(Long.MAX_VALUE);
    }
    Path game = Paths.get(args[1]);
    int outLines = Integer.parseInt(p.getProperty("stdout.lines", "3"));
    int errLines = Integer.parseInt(p.getProperty("stderr.lines", "0"));
    for (int i = 1; i <= outLines; i++) System.out.println("installer line " + i);
    for (int i = 1; i <= errLines; i++) System.err.println("installer error " + i);
    if (Boolean.parseBoolean(p.getProperty("write", "true"))) {
      String id = p.getProperty("id");
      write(game.resolve("versions").resolve(id).resolve(id + ".json"), resource("profile.json"));
      int n = Integer.parseInt(p.getProperty("local.count", "0"));
      for (int i = 0; i < n; i++) {
        write(game.resolve("libraries").resolve(p.getProperty("local." + i + ".path")), resource("local/" + i));
      }
    }
    System.out.flush();
    System.exit(Integer.parseInt(p.getProperty("exit", "0")));
  }
}
