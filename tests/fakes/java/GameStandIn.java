import java.io.BufferedReader;
import java.io.IOException;
import java.io.InputStreamReader;
import java.io.PrintStream;
import java.io.Reader;
import java.net.InetSocketAddress;
import java.net.Socket;
import java.net.SocketTimeoutException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Arrays;
import java.util.Properties;
import java.util.stream.Collectors;
import java.util.stream.Stream;

/**
 * Stands in for the game. Started in the game folder, it reads standin.control there
 * (Java properties), records what it sees into standin-seen/ and then behaves as told:
 *
 *   streams=true    writes a fixed sequence to stdout and stderr, each piece only after the
 *                   previous one has reached logs/launcher-game.log, so the log's bytes are known
 *   voicechat=N     prints the voice-chat disconnect line N times, 200 ms apart
 *   end=exit        exits with code=N (default 0)
 *   end=crash       dies by SIGKILL
 *   end=wait        sleeps until killed (at most wait_ms, then exits 99)
 *
 * With -Dstandin.connect=true and a --quickPlayMultiplayer host:port argument it first plays
 * a match instead: it connects there, says "hello <pid>" and follows the server's lines ("end"
 * exits 0, "crash" dies by SIGKILL) until the server hangs up (exit 0) or standin.maxMs passes.
 * The server's "info <ms> <map name>" says how long the match has left; with
 * -Dstandin.window=true (the demo) a small window shows it, the map and the server, and closes
 * with the match. Without it nothing here touches AWT, so the tests stay headless.
 *
 * standin-seen/ holds cmdline (the raw /proc/self/cmdline), mods.txt (the names in mods,
 * sorted, one per line), options.txt and oculus.properties (copies, absent when missing),
 * fds.txt (each open descriptor and what it points at, "N target" per line), and ready,
 * written last.
 */
public class GameStandIn {
    static final String VOICECHAT =
        "[12:34:56] [Render thread/INFO] [voicechat/]: [voicechat] Disconnecting voicechat\n";
    static final Path LOG = Path.of("logs", "launcher-game.log");
    static long expectedLog;

    public static void main(String[] args) throws Exception {
        Properties control = new Properties();
        Path controlFile = Path.of("standin.control");
        if (Files.exists(controlFile)) {
            try (Reader r = Files.newBufferedReader(controlFile)) {
                control.load(r);
            }
        }
        record();
        String server = argAfter(args, "--quickPlayMultiplayer");
        if (Boolean.getBoolean("standin.connect") && server != null && !server.isEmpty()) {
            System.exit(playMatch(server));
        }
        if (Boolean.parseBoolean(control.getProperty("streams", "false"))) streams();
        int voicechat = Integer.parseInt(control.getProperty("voicechat", "0"));
        for (int i = 0; i < voicechat; i++) {
            System.out.write(VOICECHAT.getBytes(StandardCharsets.UTF_8));
            System.out.flush();
            Thread.sleep(200);
        }
        String end = control.getProperty("end", "exit");
        if (end.equals("crash")) {
            die();
        } else if (end.equals("wait")) {
            Thread.sleep(Long.parseLong(control.getProperty("wait_ms", "60000")));
            System.exit(99);
        }
        System.exit(Integer.parseInt(control.getProperty("code", "0")));
    }

    static String argAfter(String[] args, String name) {
        for (int i = 0; i + 1 < args.length; i++) if (args[i].equals(name)) return args[i + 1];
        return null;
    }

    static void die() throws Exception {
        new ProcessBuilder("kill", "-KILL", Long.toString(ProcessHandle.current().pid())).inheritIO().start();
        Thread.sleep(60_000);
        System.exit(98);
    }

    static int playMatch(String server) throws Exception {
        int colon = server.lastIndexOf(':');
        String host = server.substring(0, colon);
        int port = Integer.parseInt(server.substring(colon + 1));
        long maxMs = Long.getLong("standin.maxMs", 600_000L);
        try (Socket s = new Socket()) {
            s.connect(new InetSocketAddress(host, port), 5000);
            s.setSoTimeout((int) Math.min(Integer.MAX_VALUE, maxMs));
            s.getOutputStream().write(("hello " + ProcessHandle.current().pid() + "\n").getBytes(StandardCharsets.UTF_8));
            s.getOutputStream().flush();
            System.out.println("stand-in game connected to " + server);
            System.out.flush();
            MatchWindow window = Boolean.getBoolean("standin.window") ? MatchWindow.open(server) : null;
            BufferedReader in = new BufferedReader(new InputStreamReader(s.getInputStream(), StandardCharsets.UTF_8));
            String line;
            while ((line = in.readLine()) != null) {
                if (line.equals("end")) return 0;
                if (line.equals("crash")) die();
                if (line.startsWith("info ") && window != null) window.info(line.substring(5));
            }
            return 0;
        } catch (SocketTimeoutException e) {
            return 0;
        } catch (IOException e) {
            System.err.println("stand-in game cannot reach " + server + ": " + e.getMessage());
            return 1;
        }
    }

    static void record() throws IOException {
        Path seen = Path.of("standin-seen");
        Files.createDirectories(seen);
        Files.write(seen.resolve("cmdline"), Files.readAllBytes(Path.of("/proc/self/cmdline")));
        String mods = "";
        if (Files.isDirectory(Path.of("mods"))) {
            try (Stream<Path> s = Files.list(Path.of("mods"))) {
                mods = s.map(p -> p.getFileName().toString()).sorted().collect(Collectors.joining("\n"));
            }
        }
        Files.writeString(seen.resolve("mods.txt"), mods);
        copyIfThere(Path.of("options.txt"), seen.resolve("options.txt"));
        copyIfThere(Path.of("config", "oculus.properties"), seen.resolve("oculus.properties"));
        Files.writeString(seen.resolve("fds.txt"), openDescriptors());
        Files.writeString(seen.resolve("ready"), "");
    }

    static String openDescriptors() throws IOException {
        StringBuilder out = new StringBuilder();
        try (Stream<Path> s = Files.list(Path.of("/proc/self/fd"))) {
            for (Path fd : (Iterable<Path>) s::iterator) {
                try {
                    out.append(fd.getFileName()).append(' ').append(Files.readSymbolicLink(fd)).append('\n');
                } catch (IOException gone) {
                    // the listing's own descriptor, closed meanwhile
                }
            }
        }
        return out.toString();
    }

    static void copyIfThere(Path from, Path to) throws IOException {
        Files.deleteIfExists(to);
        if (Files.exists(from)) Files.write(to, Files.readAllBytes(from));
    }

    /** The demo's look at the match, since the launcher hides while the game runs. */
    static final class MatchWindow {
        final javax.swing.JFrame frame = new javax.swing.JFrame("Game stand-in");
        final javax.swing.JLabel map = new javax.swing.JLabel("Map: (waiting for the server)");
        final javax.swing.JLabel left = new javax.swing.JLabel("The match ends in -:--");
        volatile long endsAt = -1;

        static MatchWindow open(String server) {
            try {
                MatchWindow w = new MatchWindow();
                javax.swing.SwingUtilities.invokeAndWait(() -> w.show(server));
                return w;
            } catch (Throwable e) {  // a headless runtime or no display: the match goes on unseen
                System.err.println("stand-in game: no window: " + e);
                return null;
            }
        }

        void show(String server) {
            javax.swing.JPanel p = new javax.swing.JPanel(new java.awt.GridLayout(0, 1, 0, 6));
            p.setBorder(javax.swing.BorderFactory.createEmptyBorder(16, 20, 16, 20));
            javax.swing.JLabel title = new javax.swing.JLabel("GAME STAND-IN");
            title.setFont(title.getFont().deriveFont(java.awt.Font.BOLD, 18f));
            p.add(title);
            p.add(new javax.swing.JLabel("This window stands in for the game in the demo."));
            p.add(new javax.swing.JLabel("Server: " + server));
            p.add(map);
            p.add(left);
            p.add(new javax.swing.JLabel("This window closes with the match."));
            frame.setContentPane(p);
            frame.setDefaultCloseOperation(javax.swing.WindowConstants.DO_NOTHING_ON_CLOSE);
            frame.pack();
            frame.setLocationRelativeTo(null);
            frame.setVisible(true);
            new javax.swing.Timer(250, e -> tick()).start();
        }

        void info(String text) {
            int space = text.indexOf(' ');
            try {
                long ms = Long.parseLong(space < 0 ? text : text.substring(0, space));
                endsAt = System.currentTimeMillis() + ms;
            } catch (NumberFormatException e) {
                return;
            }
            String name = space < 0 ? "" : text.substring(space + 1);
            javax.swing.SwingUtilities.invokeLater(() -> map.setText("Map: " + name));
        }

        void tick() {
            if (endsAt < 0) return;
            long s = Math.max(0, (endsAt - System.currentTimeMillis() + 999) / 1000);
            left.setText(String.format("The match ends in %d:%02d", s / 60, s % 60));
        }
    }

    // The pieces, in order; the test expects exactly these bytes in the log.
    static void streams() throws Exception {
        expectedLog = Files.size(LOG);
        piece(System.out, "stand-in game starting\n".getBytes(StandardCharsets.UTF_8));
        piece(System.err, "stderr: first warning\n".getBytes(StandardCharsets.UTF_8));
        piece(System.out, new byte[] {'b', 'a', 'd', ' ', (byte) 0xff, (byte) 0xfe, ' ', (byte) 0xc3, '(', '\n'});
        piece(System.err, "stderr: windows line end\r\n".getBytes(StandardCharsets.UTF_8));
        piece(System.out, "no line end yet... ".getBytes(StandardCharsets.UTF_8));
        piece(System.out, "now\n".getBytes(StandardCharsets.UTF_8));
        byte[] longLine = new byte[20_000];
        Arrays.fill(longLine, (byte) 'x');
        // Last and without a line end: it reaches the log only at the end of the stream.
        System.out.write(longLine);
        System.out.flush();
    }

    static void piece(PrintStream stream, byte[] bytes) throws Exception {
        stream.write(bytes);
        stream.flush();
        expectedLog += bytes.length;
        // The reader copies whole lines: a piece without a line end shows up with the next one.
        if (bytes[bytes.length - 1] != '\n') return;
        long deadline = System.currentTimeMillis() + 10_000;
        while (Files.size(LOG) < expectedLog && System.currentTimeMillis() < deadline) Thread.sleep(2);
    }
}
