<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>AccessibleChat</name>
    <message>
        <source>Messages in %1</source>
        <translation>Nachrichten in %1</translation>
    </message>
    <message>
        <source>Windows</source>
        <translation>Fenster</translation>
    </message>
    <message numerus="yes">
        <source>%n new</source>
        <translation>
            <numerusform>%n neue Zeile</numerusform>
            <numerusform>%n neue Zeilen</numerusform>
        </translation>
    </message>
    <message>
        <source>mention</source>
        <translation>Erwähnung</translation>
    </message>
</context>
<context>
    <name>CAboutDlg</name>
    <message>
        <source>About Tarvo</source>
        <translation>Über Tarvo</translation>
    </message>
    <message>
        <source>By the Tarvo developers,</source>
        <translation>Von den Tarvo-Entwicklern,</translation>
    </message>
    <message>
        <source>for everyone who chats on the go.</source>
        <translation>für alle, die unterwegs chatten.</translation>
    </message>
    <message>
        <source>Build version: %1</source>
        <translation>Build-Version: %1</translation>
    </message>
</context>
<context>
    <name>CAddNetworkDlg</name>
    <message>
        <source>Add a network</source>
        <translation>Netzwerk hinzufügen</translation>
    </message>
    <message>
        <source>Secure connection (TLS)</source>
        <translation>Sichere Verbindung (TLS)</translation>
    </message>
    <message>
        <source>N&amp;etwork:</source>
        <translation>Netz&amp;werk:</translation>
    </message>
    <message>
        <source>&amp;Host:</source>
        <translation>&amp;Host:</translation>
    </message>
    <message>
        <source>&amp;Port:</source>
        <translation>&amp;Port:</translation>
    </message>
    <message>
        <source>&amp;Name:</source>
        <translation>&amp;Name:</translation>
    </message>
    <message>
        <source>Enter a host without spaces and a port from 1 to 65535.</source>
        <translation>Geben Sie einen Host ohne Leerzeichen und einen Port von 1 bis 65535 ein.</translation>
    </message>
    <message>
        <source>There is a network named %1.</source>
        <translation>Es gibt bereits ein Netzwerk namens %1.</translation>
    </message>
</context>
<context>
    <name>CAnnouncer</name>
    <message>
        <source>Private message from %1</source>
        <translation>Private Nachricht von %1</translation>
    </message>
    <message>
        <source>Mention in %1 from %2</source>
        <translation>Erwähnung von %2 in %1</translation>
    </message>
</context>
<context>
    <name>CAppearancePage</name>
    <message>
        <source>Appearance</source>
        <translation>Erscheinungsbild</translation>
    </message>
    <message>
        <source>Enable timestamps</source>
        <translation>Zeitstempel anzeigen</translation>
    </message>
    <message>
        <source>Channel bar height:</source>
        <translation>Kanalleistenhöhe:</translation>
    </message>
    <message>
        <source>Nicklist width:</source>
        <translation>Nicklistenbreite:</translation>
    </message>
    <message>
        <source>Sort buttons</source>
        <translation>Knöpfe sortieren</translation>
    </message>
    <message>
        <source>Offscreen buffering (removes flickering, but looks ugly on VGA!)</source>
        <translation>Doppelpufferung (kein Flackern, auf VGA aber hässlich!)</translation>
    </message>
    <message>
        <source>Show colors and styles</source>
        <translation>Farben und Stile anzeigen</translation>
    </message>
</context>
<context>
    <name>CBehaviourPage</name>
    <message>
        <source>Behaviour</source>
        <translation>Verhalten</translation>
    </message>
    <message>
        <source>Quitmessage:</source>
        <translation>Quit-Text:</translation>
    </message>
    <message>
        <source>Connect automatically</source>
        <translation>Automatisch verbinden</translation>
    </message>
    <message>
        <source>Rejoin on reconnect</source>
        <translation>Kanäle neu betreten</translation>
    </message>
    <message>
        <source>Pass unknown commands directly to server</source>
        <translation>Unbekannte Befehle direkt an den Server senden</translation>
    </message>
    <message>
        <source>Strip color codes</source>
        <translation>Farbcodes entfernen</translation>
    </message>
    <message>
        <source>Check for new updates on connect</source>
        <translation>Beim Verbinden auf Updates prüfen</translation>
    </message>
    <message>
        <source>Codepage:</source>
        <translation>Zeichensatz:</translation>
    </message>
    <message>
        <source>Desktop notifications for mentions</source>
        <translation>Erwähnungen melden</translation>
    </message>
    <message>
        <source>Scrollback lines:</source>
        <translation>Zeilen im Verlauf:</translation>
    </message>
    <message>
        <source>Icon in the system tray (closing the window keeps Tarvo connected)</source>
        <translation>Symbol in der Systemleiste (Tarvo bleibt nach dem Schließen verbunden)</translation>
    </message>
</context>
<context>
    <name>CChannelBar</name>
    <message>
        <source>&amp;Close</source>
        <translation>&amp;Schließen</translation>
    </message>
</context>
<context>
    <name>CColorsPage</name>
    <message>
        <source>Background color:</source>
        <translation>Hintergrundfarbe:</translation>
    </message>
    <message>
        <source>Foreground color:</source>
        <translation>Vordergrundfarbe:</translation>
    </message>
    <message>
        <source>Action color:</source>
        <translation>Farbe für Aktionen:</translation>
    </message>
    <message>
        <source>Join color:</source>
        <translation>Farbe für Betreten:</translation>
    </message>
    <message>
        <source>Mode color:</source>
        <translation>Farbe für Modi:</translation>
    </message>
    <message>
        <source>Part color:</source>
        <translation>Farbe für Verlassen:</translation>
    </message>
    <message>
        <source>Notice color:</source>
        <translation>Farbe für Notices:</translation>
    </message>
    <message>
        <source>Highlight color:</source>
        <translation>Hervorhebungsfarbe:</translation>
    </message>
    <message>
        <source>Colors</source>
        <translation>Farben</translation>
    </message>
    <message>
        <source>Theme:</source>
        <translation>Design:</translation>
    </message>
    <message>
        <source>System</source>
        <translation>System</translation>
    </message>
    <message>
        <source>Light</source>
        <translation>Hell</translation>
    </message>
    <message>
        <source>Dark</source>
        <translation>Dunkel</translation>
    </message>
</context>
<context>
    <name>CConnectionPage</name>
    <message>
        <source>Connection</source>
        <translation>Verbindung</translation>
    </message>
    <message>
        <source>Server:</source>
        <translation>Server:</translation>
    </message>
    <message>
        <source>Server port:</source>
        <translation>Server-Port:</translation>
    </message>
    <message>
        <source>Secure (SSL) connection</source>
        <translation>Sichere Verbindung (SSL)</translation>
    </message>
    <message>
        <source>If certificate is unknown:</source>
        <translation>Bei unbekanntem Zertifikat:</translation>
    </message>
    <message>
        <source>Prompt user for action</source>
        <translation>Benutzer fragen</translation>
    </message>
    <message>
        <source>Always accept</source>
        <translation>Immer annehmen</translation>
    </message>
    <message>
        <source>Never accept</source>
        <translation>Nie annehmen</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>Passwort:</translation>
    </message>
    <message>
        <source>Ident:</source>
        <translation>Ident:</translation>
    </message>
    <message>
        <source>Real name:</source>
        <translation>Realname:</translation>
    </message>
</context>
<context>
    <name>CFindBar</name>
    <message>
        <source>No match</source>
        <translation>Kein Treffer</translation>
    </message>
    <message>
        <source>Older</source>
        <translation>Älter</translation>
    </message>
    <message>
        <source>Find</source>
        <translation>Suchen</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
</context>
<context>
    <name>CFirstStartDlg</name>
    <message>
        <source>Other server</source>
        <translation>Anderer Server</translation>
    </message>
    <message>
        <source>Secure connection (TLS)</source>
        <translation>Sichere Verbindung (TLS)</translation>
    </message>
    <message>
        <source>Secure connection (TLS), port %1</source>
        <translation>Sichere Verbindung (TLS), Port %1</translation>
    </message>
    <message>
        <source>Welcome to Tarvo</source>
        <translation>Willkommen bei Tarvo</translation>
    </message>
    <message>
        <source>Choose a nickname and a network to chat on.</source>
        <translation>Wählen Sie einen Spitznamen und ein Netzwerk zum Chatten.</translation>
    </message>
    <message>
        <source>Your nickname</source>
        <translation>Ihr Spitzname</translation>
    </message>
    <message>
        <source>&amp;Nickname:</source>
        <translation>&amp;Spitzname:</translation>
    </message>
    <message>
        <source>N&amp;etwork:</source>
        <translation>Netz&amp;werk:</translation>
    </message>
    <message>
        <source>&amp;Host:</source>
        <translation>&amp;Host:</translation>
    </message>
    <message>
        <source>&amp;Port:</source>
        <translation>&amp;Port:</translation>
    </message>
</context>
<context>
    <name>CFontsPage</name>
    <message>
        <source>Fonts</source>
        <translation>Schriftarten</translation>
    </message>
    <message>
        <source>Conversation font face and size:</source>
        <translation>Schriftart und -größe der Unterhaltung:</translation>
    </message>
    <message>
        <source>Channel bar font face and size:</source>
        <translation>Schriftart und -größe der Kanalleiste:</translation>
    </message>
    <message>
        <source>Nicklist font face and size:</source>
        <translation>Schriftart und -größe der Nickliste:</translation>
    </message>
</context>
<context>
    <name>CInputLine</name>
    <message>
        <source>&amp;Cut</source>
        <translation>&amp;Ausschneiden</translation>
    </message>
    <message>
        <source>C&amp;opy</source>
        <translation>&amp;Kopieren</translation>
    </message>
    <message>
        <source>&amp;Paste</source>
        <translation>&amp;Einfügen</translation>
    </message>
    <message>
        <source>Message to %1</source>
        <translation>Nachricht an %1</translation>
    </message>
    <message>
        <source>Message</source>
        <translation>Nachricht</translation>
    </message>
</context>
<context>
    <name>CLogSearchDlg</name>
    <message>
        <source>Network</source>
        <translation>Netzwerk</translation>
    </message>
    <message>
        <source>Window</source>
        <translation>Fenster</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>Zeit</translation>
    </message>
    <message>
        <source>Line</source>
        <translation>Zeile</translation>
    </message>
    <message>
        <source>Find in Logs</source>
        <translation>In Protokollen suchen</translation>
    </message>
    <message>
        <source>Text said in any window of any network</source>
        <translation>Text aus einem beliebigen Fenster eines beliebigen Netzwerks</translation>
    </message>
    <message>
        <source>&amp;Find:</source>
        <translation>&amp;Suchen:</translation>
    </message>
    <message>
        <source>Any</source>
        <translation>Beliebig</translation>
    </message>
    <message>
        <source>Anyone</source>
        <translation>Jeder</translation>
    </message>
    <message>
        <source>&amp;Window:</source>
        <translation>&amp;Fenster:</translation>
    </message>
    <message>
        <source>&amp;Nick:</source>
        <translation>&amp;Nick:</translation>
    </message>
    <message>
        <source>&amp;From</source>
        <translation>&amp;Von</translation>
    </message>
    <message>
        <source>&amp;To</source>
        <translation>&amp;Bis</translation>
    </message>
    <message>
        <source>The from date is after the to date.</source>
        <translation>Das Von-Datum liegt nach dem Bis-Datum.</translation>
    </message>
    <message>
        <source>Searching...</source>
        <translation>Suche läuft...</translation>
    </message>
    <message>
        <source>Not found.</source>
        <translation>Nicht gefunden.</translation>
    </message>
    <message>
        <source>1 line found</source>
        <translation>1 Zeile gefunden</translation>
    </message>
    <message numerus="yes">
        <source>%n lines found</source>
        <translation>
            <numerusform>%n Zeile gefunden</numerusform>
            <numerusform>%n Zeilen gefunden</numerusform>
        </translation>
    </message>
    <message>
        <source>; the first %1 shown, more not shown</source>
        <translation>; die ersten %1 angezeigt, weitere nicht</translation>
    </message>
    <message>
        <source>; searching...</source>
        <translation>; Suche läuft...</translation>
    </message>
    <message>
        <source>Stopped.</source>
        <translation>Angehalten.</translation>
    </message>
</context>
<context>
    <name>CLogViewer</name>
    <message>
        <source>Cannot open %1: %2</source>
        <translation>%1 kann nicht geöffnet werden: %2</translation>
    </message>
</context>
<context>
    <name>CLoggingPage</name>
    <message>
        <source>Logging</source>
        <translation>Protokollierung</translation>
    </message>
    <message>
        <source>Directory for logs:</source>
        <translation>Ordner für Protokolle:</translation>
    </message>
    <message>
        <source>Timestamp logs</source>
        <translation>Mit Zeitstempeln</translation>
    </message>
    <message>
        <source>Lines of the log shown in a new window:</source>
        <translation>Protokollzeilen im neuen Fenster:</translation>
    </message>
</context>
<context>
    <name>CMainFrame</name>
    <message>
        <source>Disconnect</source>
        <translation>Trennen</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>Verbinden</translation>
    </message>
    <message>
        <source>&amp;About</source>
        <translation>&amp;Über</translation>
    </message>
    <message>
        <source>&amp;Options</source>
        <translation>&amp;Einstellungen</translation>
    </message>
    <message>
        <source>&amp;Find</source>
        <translation>&amp;Suchen</translation>
    </message>
    <message>
        <source>Find in &amp;Logs...</source>
        <translation>In &amp;Protokollen suchen...</translation>
    </message>
    <message>
        <source>&amp;Check for Updates</source>
        <translation>Nach &amp;Aktualisierungen suchen</translation>
    </message>
    <message>
        <source>&amp;Visit homepage</source>
        <translation>&amp;Webseite besuchen</translation>
    </message>
    <message>
        <source>&amp;Connect</source>
        <translation>&amp;Verbinden</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <source>&amp;Menu</source>
        <translation>&amp;Menü</translation>
    </message>
    <message>
        <source>&amp;Next chan</source>
        <translation>&amp;Nächster Kanal</translation>
    </message>
</context>
<context>
    <name>CNetworkEditDlg</name>
    <message>
        <source>Network %1</source>
        <translation>Netzwerk %1</translation>
    </message>
    <message>
        <source>&amp;Server:</source>
        <translation>&amp;Server:</translation>
    </message>
    <message>
        <source>&amp;Port:</source>
        <translation>&amp;Port:</translation>
    </message>
    <message>
        <source>Secure connection (TLS)</source>
        <translation>Sichere Verbindung (TLS)</translation>
    </message>
    <message>
        <source>Prompt user for action</source>
        <translation>Benutzer fragen</translation>
    </message>
    <message>
        <source>Always accept</source>
        <translation>Immer annehmen</translation>
    </message>
    <message>
        <source>Never accept</source>
        <translation>Nie annehmen</translation>
    </message>
    <message>
        <source>Unknown certificate:</source>
        <translation>Unbekanntes Zertifikat:</translation>
    </message>
    <message>
        <source>Server password:</source>
        <translation>Server-Passwort:</translation>
    </message>
    <message>
        <source>Nick %1:</source>
        <translation>Spitzname %1:</translation>
    </message>
    <message>
        <source>&amp;Ident:</source>
        <translation>&amp;Ident:</translation>
    </message>
    <message>
        <source>&amp;Real name:</source>
        <translation>&amp;Realname:</translation>
    </message>
    <message>
        <source>SASL user:</source>
        <translation>SASL-Benutzer:</translation>
    </message>
    <message>
        <source>SASL password:</source>
        <translation>SASL-Passwort:</translation>
    </message>
    <message>
        <source>Passwords are for %1 (TLS only)</source>
        <translation>Passwörter gelten für %1 (nur TLS)</translation>
    </message>
    <message>
        <source>Passwords are for %1</source>
        <translation>Passwörter gelten für %1</translation>
    </message>
    <message>
        <source>Client certificate:</source>
        <translation>Client-Zertifikat:</translation>
    </message>
    <message>
        <source>none</source>
        <translation>keines</translation>
    </message>
    <message>
        <source>Connect at start</source>
        <translation>Beim Start verbinden</translation>
    </message>
    <message>
        <source>Reconnect when the connection is lost</source>
        <translation>Neu verbinden, wenn die Verbindung abbricht</translation>
    </message>
    <message>
        <source>Flood protection (pace lines sent)</source>
        <translation>Flutschutz (Zeilen bremsen)</translation>
    </message>
    <message>
        <source>Code page:</source>
        <translation>Zeichensatz:</translation>
    </message>
    <message>
        <source>&amp;Quit message:</source>
        <translation>&amp;Quit-Text:</translation>
    </message>
    <message>
        <source>stored, unchanged</source>
        <translation>gespeichert, unverändert</translation>
    </message>
    <message>
        <source>Enter a server without spaces and a port from 1 to 65535.</source>
        <translation>Geben Sie einen Server ohne Leerzeichen und einen Port von 1 bis 65535 ein.</translation>
    </message>
    <message>
        <source>Enter a first nick.</source>
        <translation>Geben Sie einen ersten Spitznamen ein.</translation>
    </message>
</context>
<context>
    <name>CNetworkPage</name>
    <message>
        <source>Network</source>
        <translation>Netzwerk</translation>
    </message>
    <message>
        <source>Reconnect when the connection is lost</source>
        <translation>Neu verbinden, wenn die Verbindung abbricht</translation>
    </message>
    <message>
        <source>SASL login:</source>
        <translation>SASL-Anmeldung:</translation>
    </message>
    <message>
        <source>User:</source>
        <translation>Benutzer:</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>Passwort:</translation>
    </message>
    <message>
        <source>Client certificate (PEM):</source>
        <translation>Client-Zertifikat (PEM):</translation>
    </message>
    <message>
        <source>none</source>
        <translation>keines</translation>
    </message>
    <message>
        <source>Flood protection (pace lines sent)</source>
        <translation>Flutschutz (Zeilen bremsen)</translation>
    </message>
    <message>
        <source>Passwords are for %1 (TLS only)</source>
        <translation>Passwörter gelten für %1 (nur TLS)</translation>
    </message>
    <message>
        <source>Passwords are for %1</source>
        <translation>Passwörter gelten für %1</translation>
    </message>
</context>
<context>
    <name>CNickList</name>
    <message>
        <source>Not logged in</source>
        <translation>Nicht angemeldet</translation>
    </message>
    <message>
        <source>Account: %1</source>
        <translation>Konto: %1</translation>
    </message>
    <message>
        <source>&amp;Query</source>
        <translation>&amp;Privatgespräch</translation>
    </message>
    <message>
        <source>&amp;Whois</source>
        <translation>&amp;Whois</translation>
    </message>
    <message>
        <source>&amp;Whois (extended)</source>
        <translation>Whois (&amp;erweitert)</translation>
    </message>
    <message>
        <source>Members</source>
        <translation>Teilnehmer</translation>
    </message>
</context>
<context>
    <name>CNicksPage</name>
    <message>
        <source>Nicks</source>
        <translation>Spitznamen</translation>
    </message>
    <message>
        <source>Possible nicks: (top-down priority)</source>
        <translation>Mögliche Spitznamen (der oberste zuerst):</translation>
    </message>
</context>
<context>
    <name>COptionsNetworksPage</name>
    <message>
        <source>Networks</source>
        <translation>Netzwerke</translation>
    </message>
    <message>
        <source>Other networks:</source>
        <translation>Weitere Netzwerke:</translation>
    </message>
    <message>
        <source>&amp;Add...</source>
        <translation>&amp;Neu...</translation>
    </message>
    <message>
        <source>&amp;Edit...</source>
        <translation>&amp;Ändern...</translation>
    </message>
    <message>
        <source>&amp;Remove</source>
        <translation>&amp;Löschen</translation>
    </message>
    <message>
        <source>%1 (%2, port %3, TLS)</source>
        <translation>%1 (%2, Port %3, TLS)</translation>
    </message>
    <message>
        <source>%1 (%2, port %3)</source>
        <translation>%1 (%2, Port %3)</translation>
    </message>
    <message>
        <source>Remove the network %1? Its file %2 goes when the options are applied; its events script and logs stay.</source>
        <translation>Das Netzwerk %1 entfernen? Seine Datei %2 wird beim Übernehmen der Einstellungen gelöscht; sein Ereignisskript und seine Protokolle bleiben.</translation>
    </message>
    <message>
        <source>Remove network</source>
        <translation>Netzwerk entfernen</translation>
    </message>
    <message>
        <source>Could not write %1.</source>
        <translation>%1 konnte nicht geschrieben werden.</translation>
    </message>
    <message>
        <source>Could not remove %1.</source>
        <translation>%1 konnte nicht entfernt werden.</translation>
    </message>
</context>
<context>
    <name>COptionsSheet</name>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>&amp;Apply</source>
        <translation>&amp;Übernehmen</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Abbrechen</translation>
    </message>
    <message>
        <source>&amp;Options menu</source>
        <translation>&amp;Menü</translation>
    </message>
</context>
<context>
    <name>CSession</name>
    <message>
        <source>The certificate issuer for this server is unknown. Still accept the certificate?</source>
        <translation>Der Aussteller des Zertifikats dieses Servers ist unbekannt. Das Zertifikat trotzdem annehmen?</translation>
    </message>
    <message>
        <source>Tarvo SSL</source>
        <translation>Tarvo SSL</translation>
    </message>
</context>
<context>
    <name>CSessionList</name>
    <message>
        <source>%1 in %2</source>
        <translation>%1 in %2</translation>
    </message>
</context>
<context>
    <name>CTextWindow</name>
    <message>
        <source>Open %1</source>
        <translation>%1 öffnen</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Kopieren</translation>
    </message>
</context>
<context>
    <name>CTrayIcon</name>
    <message>
        <source>E&amp;xit</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <source>Tarvo: new messages</source>
        <translation>Tarvo: neue Nachrichten</translation>
    </message>
    <message>
        <source>Tarvo: you were mentioned</source>
        <translation>Tarvo: Sie wurden erwähnt</translation>
    </message>
    <message>
        <source>Tarvo</source>
        <translation>Tarvo</translation>
    </message>
    <message>
        <source>&amp;Show Tarvo</source>
        <translation>Tarvo &amp;anzeigen</translation>
    </message>
    <message>
        <source>&amp;Hide Tarvo</source>
        <translation>Tarvo &amp;ausblenden</translation>
    </message>
</context>
<context>
    <name>CUpdateCheck</name>
    <message>
        <source>New version %1 is available.</source>
        <translation>Neue Version %1 ist verfügbar.</translation>
    </message>
    <message>
        <source>Visit the Tarvo website now?</source>
        <translation>Die Tarvo-Webseite jetzt besuchen?</translation>
    </message>
    <message>
        <source>Visit the Tarvo website at %1 now?</source>
        <translation>Die Tarvo-Webseite auf %1 jetzt besuchen?</translation>
    </message>
    <message>
        <source>Unable to open update URL: %1</source>
        <translation>Die Adresse für Aktualisierungen kann nicht geöffnet werden: %1</translation>
    </message>
    <message>
        <source>Update found!</source>
        <translation>Aktualisierung gefunden!</translation>
    </message>
    <message>
        <source>No new version is available</source>
        <translation>Keine neue Version verfügbar</translation>
    </message>
</context>
<context>
    <name>NetworkFiles</name>
    <message>
        <source>Enter a name.</source>
        <translation>Geben Sie einen Namen ein.</translation>
    </message>
    <message>
        <source>A name has at most %1 characters.</source>
        <translation>Ein Name hat höchstens %1 Zeichen.</translation>
    </message>
    <message>
        <source>Use only letters, digits, &quot;-&quot;, &quot;_&quot; and &quot;.&quot;.</source>
        <translation>Verwenden Sie nur Buchstaben, Ziffern, &quot;-&quot;, &quot;_&quot; und &quot;.&quot;.</translation>
    </message>
    <message>
        <source>A name cannot start with &quot;.&quot;.</source>
        <translation>Ein Name darf nicht mit &quot;.&quot; beginnen.</translation>
    </message>
    <message>
        <source>A name cannot end in &quot;_events&quot;.</source>
        <translation>Ein Name darf nicht auf &quot;_events&quot; enden.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is the name of a window.</source>
        <translation>&quot;%1&quot; ist der Name eines Fensters.</translation>
    </message>
</context>
</TS>
