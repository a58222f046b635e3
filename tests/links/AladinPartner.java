// Aladin (Debian's aladin, its own classes) as a SAMP partner driven by lines
// on standard input, for the viewer's tests: Aladin starts with its GUI on
// the display it is given, runs its internal hub (its ~/.samp in the HOME it
// is given) and registers with it; then
//   image PATH LABEL   loads PATH as the plane LABEL (an Aladin script
//                      command) and broadcasts it as the Interop menu does:
//                      Aladin writes the plane to a file of its own and sends
//                      image.load.fits with that file's URL;
//   point RA DEC       sends coord.pointAt.sky [deg] as Aladin does;
//   quit               unregisters, stops the hub and ends.
// It answers on standard output, one line each: "registered URL-FORM" (the
// form of Aladin's file URLs, made by Aladin for a file of this machine),
// "sent", "pointed", "error TEXT".
//   java -cp /usr/share/java/aladin.jar AladinPartner.java
import java.io.BufferedReader;
import java.io.ByteArrayInputStream;
import java.io.File;
import java.io.InputStream;
import java.io.InputStreamReader;
import java.io.PrintStream;
import java.lang.reflect.Method;

public class AladinPartner {
  public static void main(String[] args) throws Exception {
    // Aladin's own console reads standard input: it gets none, the commands
    // come to this class. Aladin's chatter goes to standard error.
    InputStream commands = System.in;
    PrintStream answers = System.out;
    System.setIn(new ByteArrayInputStream(new byte[0]));
    System.setOut(System.err);
    cds.aladin.Aladin.main(new String[] {"-local", "-noplugin", "-nobanner"});
    while (cds.aladin.Aladin.aladin == null) Thread.sleep(50);
    cds.aladin.Aladin aladin = cds.aladin.Aladin.aladin;
    Method manager = cds.aladin.Aladin.class.getDeclaredMethod("getMessagingMgr");
    manager.setAccessible(true);
    cds.aladin.SAMPManager samp = (cds.aladin.SAMPManager) manager.invoke(aladin);
    // Not silent, and with the internal hub launched when none runs.
    if (!samp.register(false, true)) {
      answers.println("error Aladin did not register with its hub");
      System.exit(1);
    }
    Method urlForFile = cds.aladin.SAMPUtil.class.getDeclaredMethod("getURLForFile", File.class);
    urlForFile.setAccessible(true);
    answers.println("registered " + urlForFile.invoke(null, new File("/tmp/x.fits")));

    BufferedReader in = new BufferedReader(new InputStreamReader(commands, "UTF-8"));
    for (String line; (line = in.readLine()) != null;) {
      String[] words = line.trim().split(" ");
      try {
        if (words[0].equals("image") && words.length == 3) {
          aladin.execCommand(words[2] + "=load " + words[1]);
          aladin.execCommand("sync");
          cds.aladin.Plan plane = aladin.calque.getPlan(words[2]);
          if (plane == null) answers.println("error Aladin did not load " + words[1]);
          else if (!samp.broadcastImage(plane, null)) answers.println("error not broadcast");
          else answers.println("sent");
        } else if (words[0].equals("point") && words.length == 3) {
          samp.pointAtCoords(Double.parseDouble(words[1]), Double.parseDouble(words[2]));
          answers.println("pointed");
        } else if (words[0].equals("quit")) {
          break;
        } else {
          answers.println("error unknown command " + line);
        }
      } catch (Exception e) {
        answers.println("error " + e);
      }
    }
    samp.unregister(true);
    samp.stopInternalHub(true);
    System.exit(0);
  }
}
