// TOPCAT (Debian's topcat, its own classes) as a SAMP partner for the
// viewer's tests: TOPCAT starts with its GUI on the display it is given and
// the table named on the command line (CSV with ra and dec columns), runs
// its internal hub (~/.samp in the HOME it is given) and registers; then
// each line "row N" on standard input activates row N (from 0) with TOPCAT's
// "Send Sky Coordinates" action, which sends the row's position as
// coord.pointAt.sky to every client. It answers on standard output, one line
// each: "registered", "sent MESSAGE" or "error TEXT".
//   java -cp TOPCAT-CLASSPATH TopcatPartner.java TABLE.csv
import java.io.BufferedReader;
import java.io.ByteArrayInputStream;
import java.io.InputStream;
import java.io.InputStreamReader;
import java.io.PrintStream;
import uk.ac.starlink.topcat.ControlWindow;
import uk.ac.starlink.topcat.Driver;
import uk.ac.starlink.topcat.Outcome;
import uk.ac.starlink.topcat.TopcatModel;
import uk.ac.starlink.topcat.activate.ActivationMeta;
import uk.ac.starlink.topcat.activate.Activator;
import uk.ac.starlink.topcat.activate.ActivatorConfigurator;
import uk.ac.starlink.topcat.activate.SendSkyPosActivationType;
import uk.ac.starlink.topcat.activate.TopcatModelInfo;

public class TopcatPartner {
  public static void main(String[] args) throws Exception {
    InputStream commands = System.in;
    PrintStream answers = System.out;
    System.setIn(new ByteArrayInputStream(new byte[0]));
    System.setOut(System.err);
    Driver.main(new String[] {"-hub", "-f", "csv", args[0]});
    ControlWindow control = ControlWindow.getInstance();
    long deadline = System.currentTimeMillis() + 120000;
    while (control.getTablesListModel().getSize() == 0
        || !control.getCommunicator().isConnected()) {
      if (System.currentTimeMillis() > deadline) {
        answers.println("error TOPCAT did not load the table and register");
        System.exit(1);
      }
      Thread.sleep(50);
    }
    TopcatModel table = control.getTablesListModel().getElementAt(0);
    // Its configuration reads the table's columns and the hub's clients: it
    // gives an action once a client takes coord.pointAt.sky.
    ActivatorConfigurator configurator =
        new SendSkyPosActivationType().createConfigurator(TopcatModelInfo.createInfo(table));
    answers.println("registered");

    BufferedReader in = new BufferedReader(new InputStreamReader(commands, "UTF-8"));
    for (String line; (line = in.readLine()) != null;) {
      String[] words = line.trim().split(" ");
      if (words[0].equals("row") && words.length == 2) {
        Activator send = configurator.getActivator();
        for (long until = System.currentTimeMillis() + 10000;
            send == null && System.currentTimeMillis() < until;
            send = configurator.getActivator()) {
          Thread.sleep(50);
        }
        if (send == null) {
          answers.println("error " + configurator.getConfigMessage());
          continue;
        }
        Outcome outcome = send.activateRow(Long.parseLong(words[1]), ActivationMeta.NORMAL);
        answers.println((outcome.isSuccess() ? "sent " : "error ") + outcome.getMessage());
      } else if (words[0].equals("quit")) {
        break;
      } else {
        answers.println("error unknown command " + line);
      }
    }
    System.exit(0);
  }
}
