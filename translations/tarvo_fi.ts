<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fi">
<context>
    <name>AccessibleChat</name>
    <message>
        <source>Messages in %1</source>
        <translation>Ikkunan %1 viestit</translation>
    </message>
    <message>
        <source>Windows</source>
        <translation>Ikkunat</translation>
    </message>
    <message numerus="yes">
        <source>%n new</source>
        <translation>
            <numerusform>%n uusi rivi</numerusform>
            <numerusform>%n uutta riviä</numerusform>
        </translation>
    </message>
    <message>
        <source>mention</source>
        <translation>maininta</translation>
    </message>
</context>
<context>
    <name>CAboutDlg</name>
    <message>
        <source>About Tarvo</source>
        <translation>Tietoja Tarvosta</translation>
    </message>
    <message>
        <source>By the Tarvo developers,</source>
        <translation>Tarvon kehittäjiltä,</translation>
    </message>
    <message>
        <source>for everyone who chats on the go.</source>
        <translation>kaikille, jotka keskustelevat liikkeellä.</translation>
    </message>
    <message>
        <source>Build version: %1</source>
        <translation>Käännösversio: %1</translation>
    </message>
</context>
<context>
    <name>CAddNetworkDlg</name>
    <message>
        <source>Add a network</source>
        <translation>Lisää verkko</translation>
    </message>
    <message>
        <source>Secure connection (TLS)</source>
        <translation>Suojattu yhteys (TLS)</translation>
    </message>
    <message>
        <source>N&amp;etwork:</source>
        <translation>&amp;Verkko:</translation>
    </message>
    <message>
        <source>&amp;Host:</source>
        <translation>&amp;Palvelin:</translation>
    </message>
    <message>
        <source>&amp;Port:</source>
        <translation>Po&amp;rtti:</translation>
    </message>
    <message>
        <source>&amp;Name:</source>
        <translation>&amp;Nimi:</translation>
    </message>
    <message>
        <source>Enter a host without spaces and a port from 1 to 65535.</source>
        <translation>Anna palvelin ilman välilyöntejä ja portti väliltä 1–65535.</translation>
    </message>
    <message>
        <source>There is a network named %1.</source>
        <translation>Verkko nimeltä %1 on jo olemassa.</translation>
    </message>
</context>
<context>
    <name>CAnnouncer</name>
    <message>
        <source>Private message from %1</source>
        <translation>Yksityisviesti käyttäjältä %1</translation>
    </message>
    <message>
        <source>Mention in %1 from %2</source>
        <translation>Käyttäjä %2 mainitsi sinut kanavalla %1</translation>
    </message>
</context>
<context>
    <name>CAppearancePage</name>
    <message>
        <source>Appearance</source>
        <translation>Ulkoasu</translation>
    </message>
    <message>
        <source>Enable timestamps</source>
        <translation>Näytä aikaleimat</translation>
    </message>
    <message>
        <source>Channel bar height:</source>
        <translation>Palkin korkeus:</translation>
    </message>
    <message>
        <source>Nicklist width:</source>
        <translation>Nimilistan leveys:</translation>
    </message>
    <message>
        <source>Sort buttons</source>
        <translation>Lajittele painikkeet</translation>
    </message>
    <message>
        <source>Offscreen buffering (removes flickering, but looks ugly on VGA!)</source>
        <translation>Taustapuskuri (ei välkyntää, mutta ruma VGA:lla!)</translation>
    </message>
    <message>
        <source>Show colors and styles</source>
        <translation>Näytä värit ja tyylit</translation>
    </message>
</context>
<context>
    <name>CBehaviourPage</name>
    <message>
        <source>Behaviour</source>
        <translation>Toiminta</translation>
    </message>
    <message>
        <source>Quitmessage:</source>
        <translation>Lähtöviesti:</translation>
    </message>
    <message>
        <source>Connect automatically</source>
        <translation>Yhdistä automaattisesti</translation>
    </message>
    <message>
        <source>Rejoin on reconnect</source>
        <translation>Palaa kanaville</translation>
    </message>
    <message>
        <source>Pass unknown commands directly to server</source>
        <translation>Tuntemattomat komennot palvelimelle</translation>
    </message>
    <message>
        <source>Strip color codes</source>
        <translation>Poista värikoodit</translation>
    </message>
    <message>
        <source>Check for new updates on connect</source>
        <translation>Tarkista päivitykset yhdistettäessä</translation>
    </message>
    <message>
        <source>Codepage:</source>
        <translation>Merkistö:</translation>
    </message>
    <message>
        <source>Desktop notifications for mentions</source>
        <translation>Ilmoita maininnoista</translation>
    </message>
    <message>
        <source>Scrollback lines:</source>
        <translation>Historiarivejä:</translation>
    </message>
    <message>
        <source>Icon in the system tray (closing the window keeps Tarvo connected)</source>
        <translation>Kuvake ilmoitusalueella (yhteys säilyy, kun ikkuna suljetaan)</translation>
    </message>
</context>
<context>
    <name>CChannelBar</name>
    <message>
        <source>&amp;Close</source>
        <translation>&amp;Sulje</translation>
    </message>
</context>
<context>
    <name>CColorsPage</name>
    <message>
        <source>Background color:</source>
        <translation>Taustaväri:</translation>
    </message>
    <message>
        <source>Foreground color:</source>
        <translation>Tekstin väri:</translation>
    </message>
    <message>
        <source>Action color:</source>
        <translation>Toimintojen väri:</translation>
    </message>
    <message>
        <source>Join color:</source>
        <translation>Liittymisten väri:</translation>
    </message>
    <message>
        <source>Mode color:</source>
        <translation>Tilojen väri:</translation>
    </message>
    <message>
        <source>Part color:</source>
        <translation>Poistumisten väri:</translation>
    </message>
    <message>
        <source>Notice color:</source>
        <translation>Ilmoitusten väri:</translation>
    </message>
    <message>
        <source>Highlight color:</source>
        <translation>Korostusväri:</translation>
    </message>
    <message>
        <source>Colors</source>
        <translation>Värit</translation>
    </message>
    <message>
        <source>Theme:</source>
        <translation>Teema:</translation>
    </message>
    <message>
        <source>System</source>
        <translation>Järjestelmä</translation>
    </message>
    <message>
        <source>Light</source>
        <translation>Vaalea</translation>
    </message>
    <message>
        <source>Dark</source>
        <translation>Tumma</translation>
    </message>
</context>
<context>
    <name>CConnectionPage</name>
    <message>
        <source>Connection</source>
        <translation>Yhteys</translation>
    </message>
    <message>
        <source>Server:</source>
        <translation>Palvelin:</translation>
    </message>
    <message>
        <source>Server port:</source>
        <translation>Portti:</translation>
    </message>
    <message>
        <source>Secure (SSL) connection</source>
        <translation>Suojattu yhteys (SSL)</translation>
    </message>
    <message>
        <source>If certificate is unknown:</source>
        <translation>Jos varmenne on tuntematon:</translation>
    </message>
    <message>
        <source>Prompt user for action</source>
        <translation>Kysy käyttäjältä</translation>
    </message>
    <message>
        <source>Always accept</source>
        <translation>Hyväksy aina</translation>
    </message>
    <message>
        <source>Never accept</source>
        <translation>Älä koskaan hyväksy</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>Salasana:</translation>
    </message>
    <message>
        <source>Ident:</source>
        <translation>Ident:</translation>
    </message>
    <message>
        <source>Real name:</source>
        <translation>Oikea nimi:</translation>
    </message>
</context>
<context>
    <name>CFindBar</name>
    <message>
        <source>No match</source>
        <translation>Ei osumia</translation>
    </message>
    <message>
        <source>Older</source>
        <translation>Vanhempi</translation>
    </message>
    <message>
        <source>Find</source>
        <translation>Etsi</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Sulje</translation>
    </message>
</context>
<context>
    <name>CFirstStartDlg</name>
    <message>
        <source>Other server</source>
        <translation>Muu palvelin</translation>
    </message>
    <message>
        <source>Secure connection (TLS)</source>
        <translation>Suojattu yhteys (TLS)</translation>
    </message>
    <message>
        <source>Secure connection (TLS), port %1</source>
        <translation>Suojattu yhteys (TLS), portti %1</translation>
    </message>
    <message>
        <source>Welcome to Tarvo</source>
        <translation>Tervetuloa Tarvoon</translation>
    </message>
    <message>
        <source>Choose a nickname and a network to chat on.</source>
        <translation>Valitse nimimerkki ja verkko, jossa keskustelet.</translation>
    </message>
    <message>
        <source>Your nickname</source>
        <translation>Nimimerkkisi</translation>
    </message>
    <message>
        <source>&amp;Nickname:</source>
        <translation>&amp;Nimimerkki:</translation>
    </message>
    <message>
        <source>N&amp;etwork:</source>
        <translation>&amp;Verkko:</translation>
    </message>
    <message>
        <source>&amp;Host:</source>
        <translation>&amp;Palvelin:</translation>
    </message>
    <message>
        <source>&amp;Port:</source>
        <translation>Po&amp;rtti:</translation>
    </message>
</context>
<context>
    <name>CFontsPage</name>
    <message>
        <source>Fonts</source>
        <translation>Fontit</translation>
    </message>
    <message>
        <source>Conversation font face and size:</source>
        <translation>Keskustelun fontti ja koko:</translation>
    </message>
    <message>
        <source>Channel bar font face and size:</source>
        <translation>Kanavapalkin fontti ja koko:</translation>
    </message>
    <message>
        <source>Nicklist font face and size:</source>
        <translation>Nimilistan fontti ja koko:</translation>
    </message>
</context>
<context>
    <name>CInputLine</name>
    <message>
        <source>&amp;Cut</source>
        <translation>&amp;Leikkaa</translation>
    </message>
    <message>
        <source>C&amp;opy</source>
        <translation>&amp;Kopioi</translation>
    </message>
    <message>
        <source>&amp;Paste</source>
        <translation>L&amp;iitä</translation>
    </message>
    <message>
        <source>Message to %1</source>
        <translation>Viesti ikkunaan %1</translation>
    </message>
    <message>
        <source>Message</source>
        <translation>Viesti</translation>
    </message>
</context>
<context>
    <name>CLogSearchDlg</name>
    <message>
        <source>Network</source>
        <translation>Verkko</translation>
    </message>
    <message>
        <source>Window</source>
        <translation>Ikkuna</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>Aika</translation>
    </message>
    <message>
        <source>Line</source>
        <translation>Rivi</translation>
    </message>
    <message>
        <source>Find in Logs</source>
        <translation>Etsi lokeista</translation>
    </message>
    <message>
        <source>Text said in any window of any network</source>
        <translation>Missä tahansa verkon ikkunassa sanottu teksti</translation>
    </message>
    <message>
        <source>&amp;Find:</source>
        <translation>&amp;Etsi:</translation>
    </message>
    <message>
        <source>Any</source>
        <translation>Mikä tahansa</translation>
    </message>
    <message>
        <source>Anyone</source>
        <translation>Kuka tahansa</translation>
    </message>
    <message>
        <source>&amp;Window:</source>
        <translation>&amp;Ikkuna:</translation>
    </message>
    <message>
        <source>&amp;Nick:</source>
        <translation>&amp;Nimimerkki:</translation>
    </message>
    <message>
        <source>&amp;From</source>
        <translation>&amp;Alkaen</translation>
    </message>
    <message>
        <source>&amp;To</source>
        <translation>As&amp;ti</translation>
    </message>
    <message>
        <source>The from date is after the to date.</source>
        <translation>Alkupäivä on loppupäivän jälkeen.</translation>
    </message>
    <message>
        <source>Searching...</source>
        <translation>Etsitään...</translation>
    </message>
    <message>
        <source>Not found.</source>
        <translation>Ei löytynyt.</translation>
    </message>
    <message>
        <source>1 line found</source>
        <translation>1 rivi löytyi</translation>
    </message>
    <message numerus="yes">
        <source>%n lines found</source>
        <translation>
            <numerusform>%n rivi löytyi</numerusform>
            <numerusform>%n riviä löytyi</numerusform>
        </translation>
    </message>
    <message>
        <source>; the first %1 shown, more not shown</source>
        <translation>; ensimmäiset %1 näytetään, loput eivät</translation>
    </message>
    <message>
        <source>; searching...</source>
        <translation>; etsitään...</translation>
    </message>
    <message>
        <source>Stopped.</source>
        <translation>Pysäytetty.</translation>
    </message>
</context>
<context>
    <name>CLogViewer</name>
    <message>
        <source>Cannot open %1: %2</source>
        <translation>Tiedostoa %1 ei voi avata: %2</translation>
    </message>
</context>
<context>
    <name>CLoggingPage</name>
    <message>
        <source>Logging</source>
        <translation>Lokitus</translation>
    </message>
    <message>
        <source>Directory for logs:</source>
        <translation>Lokien kansio:</translation>
    </message>
    <message>
        <source>Timestamp logs</source>
        <translation>Aikaleimat lokeihin</translation>
    </message>
    <message>
        <source>Lines of the log shown in a new window:</source>
        <translation>Lokirivejä uudessa ikkunassa:</translation>
    </message>
</context>
<context>
    <name>CMainFrame</name>
    <message>
        <source>Disconnect</source>
        <translation>Katkaise yhteys</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>Yhdistä</translation>
    </message>
    <message>
        <source>&amp;About</source>
        <translation>&amp;Tietoja</translation>
    </message>
    <message>
        <source>&amp;Options</source>
        <translation>&amp;Asetukset</translation>
    </message>
    <message>
        <source>&amp;Find</source>
        <translation>&amp;Etsi</translation>
    </message>
    <message>
        <source>Find in &amp;Logs...</source>
        <translation>Etsi &amp;lokeista...</translation>
    </message>
    <message>
        <source>&amp;Check for Updates</source>
        <translation>Tarkista &amp;päivitykset</translation>
    </message>
    <message>
        <source>&amp;Visit homepage</source>
        <translation>&amp;Vieraile kotisivulla</translation>
    </message>
    <message>
        <source>&amp;Connect</source>
        <translation>&amp;Yhdistä</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>L&amp;opeta</translation>
    </message>
    <message>
        <source>&amp;Menu</source>
        <translation>&amp;Valikko</translation>
    </message>
    <message>
        <source>&amp;Next chan</source>
        <translation>&amp;Seuraava kanava</translation>
    </message>
</context>
<context>
    <name>CNetworkEditDlg</name>
    <message>
        <source>Network %1</source>
        <translation>Verkko %1</translation>
    </message>
    <message>
        <source>&amp;Server:</source>
        <translation>&amp;Palvelin:</translation>
    </message>
    <message>
        <source>&amp;Port:</source>
        <translation>Po&amp;rtti:</translation>
    </message>
    <message>
        <source>Secure connection (TLS)</source>
        <translation>Suojattu yhteys (TLS)</translation>
    </message>
    <message>
        <source>Prompt user for action</source>
        <translation>Kysy käyttäjältä</translation>
    </message>
    <message>
        <source>Always accept</source>
        <translation>Hyväksy aina</translation>
    </message>
    <message>
        <source>Never accept</source>
        <translation>Älä koskaan hyväksy</translation>
    </message>
    <message>
        <source>Unknown certificate:</source>
        <translation>Tuntematon varmenne:</translation>
    </message>
    <message>
        <source>Server password:</source>
        <translation>Palvelimen salasana:</translation>
    </message>
    <message>
        <source>Nick %1:</source>
        <translation>Nimimerkki %1:</translation>
    </message>
    <message>
        <source>&amp;Ident:</source>
        <translation>&amp;Ident:</translation>
    </message>
    <message>
        <source>&amp;Real name:</source>
        <translation>Oikea &amp;nimi:</translation>
    </message>
    <message>
        <source>SASL user:</source>
        <translation>SASL-käyttäjä:</translation>
    </message>
    <message>
        <source>SASL password:</source>
        <translation>SASL-salasana:</translation>
    </message>
    <message>
        <source>Passwords are for %1 (TLS only)</source>
        <translation>Salasanat ovat palvelimelle %1 (vain TLS)</translation>
    </message>
    <message>
        <source>Passwords are for %1</source>
        <translation>Salasanat ovat palvelimelle %1</translation>
    </message>
    <message>
        <source>Client certificate:</source>
        <translation>Asiakasvarmenne:</translation>
    </message>
    <message>
        <source>none</source>
        <translation>ei mitään</translation>
    </message>
    <message>
        <source>Connect at start</source>
        <translation>Yhdistä käynnistettäessä</translation>
    </message>
    <message>
        <source>Reconnect when the connection is lost</source>
        <translation>Yhdistä uudelleen, kun yhteys katkeaa</translation>
    </message>
    <message>
        <source>Flood protection (pace lines sent)</source>
        <translation>Tulvasuoja (rivit tahdissa)</translation>
    </message>
    <message>
        <source>Code page:</source>
        <translation>Merkistö:</translation>
    </message>
    <message>
        <source>&amp;Quit message:</source>
        <translation>&amp;Lähtöviesti:</translation>
    </message>
    <message>
        <source>stored, unchanged</source>
        <translation>tallennettu, ennallaan</translation>
    </message>
    <message>
        <source>Enter a server without spaces and a port from 1 to 65535.</source>
        <translation>Anna palvelin ilman välilyöntejä ja portti väliltä 1–65535.</translation>
    </message>
    <message>
        <source>Enter a first nick.</source>
        <translation>Anna ensimmäinen nimimerkki.</translation>
    </message>
</context>
<context>
    <name>CNetworkPage</name>
    <message>
        <source>Network</source>
        <translation>Verkko</translation>
    </message>
    <message>
        <source>Reconnect when the connection is lost</source>
        <translation>Yhdistä uudelleen, kun yhteys katkeaa</translation>
    </message>
    <message>
        <source>SASL login:</source>
        <translation>SASL-kirjautuminen:</translation>
    </message>
    <message>
        <source>User:</source>
        <translation>Käyttäjä:</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>Salasana:</translation>
    </message>
    <message>
        <source>Client certificate (PEM):</source>
        <translation>Asiakasvarmenne (PEM):</translation>
    </message>
    <message>
        <source>none</source>
        <translation>ei mitään</translation>
    </message>
    <message>
        <source>Flood protection (pace lines sent)</source>
        <translation>Tulvasuoja (rivit tahdissa)</translation>
    </message>
    <message>
        <source>Passwords are for %1 (TLS only)</source>
        <translation>Salasanat ovat palvelimelle %1 (vain TLS)</translation>
    </message>
    <message>
        <source>Passwords are for %1</source>
        <translation>Salasanat ovat palvelimelle %1</translation>
    </message>
</context>
<context>
    <name>CNickList</name>
    <message>
        <source>Not logged in</source>
        <translation>Ei kirjautunut</translation>
    </message>
    <message>
        <source>Account: %1</source>
        <translation>Tili: %1</translation>
    </message>
    <message>
        <source>&amp;Query</source>
        <translation>&amp;Yksityiskeskustelu</translation>
    </message>
    <message>
        <source>&amp;Whois</source>
        <translation>&amp;Whois</translation>
    </message>
    <message>
        <source>&amp;Whois (extended)</source>
        <translation>Whois (&amp;laajennettu)</translation>
    </message>
    <message>
        <source>Members</source>
        <translation>Jäsenet</translation>
    </message>
</context>
<context>
    <name>CNicksPage</name>
    <message>
        <source>Nicks</source>
        <translation>Nimimerkit</translation>
    </message>
    <message>
        <source>Possible nicks: (top-down priority)</source>
        <translation>Mahdolliset nimimerkit (ylin ensin):</translation>
    </message>
</context>
<context>
    <name>COptionsNetworksPage</name>
    <message>
        <source>Networks</source>
        <translation>Verkot</translation>
    </message>
    <message>
        <source>Other networks:</source>
        <translation>Muut verkot:</translation>
    </message>
    <message>
        <source>&amp;Add...</source>
        <translation>&amp;Lisää...</translation>
    </message>
    <message>
        <source>&amp;Edit...</source>
        <translation>&amp;Muuta...</translation>
    </message>
    <message>
        <source>&amp;Remove</source>
        <translation>&amp;Poista</translation>
    </message>
    <message>
        <source>%1 (%2, port %3, TLS)</source>
        <translation>%1 (%2, portti %3, TLS)</translation>
    </message>
    <message>
        <source>%1 (%2, port %3)</source>
        <translation>%1 (%2, portti %3)</translation>
    </message>
    <message>
        <source>Remove the network %1? Its file %2 goes when the options are applied; its events script and logs stay.</source>
        <translation>Poistetaanko verkko %1? Sen tiedosto %2 poistetaan, kun asetukset otetaan käyttöön; sen tapahtumaskripti ja lokit säilyvät.</translation>
    </message>
    <message>
        <source>Remove network</source>
        <translation>Poista verkko</translation>
    </message>
    <message>
        <source>Could not write %1.</source>
        <translation>Tiedostoa %1 ei voitu kirjoittaa.</translation>
    </message>
    <message>
        <source>Could not remove %1.</source>
        <translation>Tiedostoa %1 ei voitu poistaa.</translation>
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
        <translation>&amp;Käytä</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Peru</translation>
    </message>
    <message>
        <source>&amp;Options menu</source>
        <translation>&amp;Valikko</translation>
    </message>
</context>
<context>
    <name>CSession</name>
    <message>
        <source>The certificate issuer for this server is unknown. Still accept the certificate?</source>
        <translation>Tämän palvelimen varmenteen myöntäjä on tuntematon. Hyväksytäänkö varmenne silti?</translation>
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
        <translation>%1 kanavalla %2</translation>
    </message>
</context>
<context>
    <name>CTextWindow</name>
    <message>
        <source>Open %1</source>
        <translation>Avaa %1</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Kopioi</translation>
    </message>
</context>
<context>
    <name>CTrayIcon</name>
    <message>
        <source>E&amp;xit</source>
        <translation>L&amp;opeta</translation>
    </message>
    <message>
        <source>Tarvo: new messages</source>
        <translation>Tarvo: uusia viestejä</translation>
    </message>
    <message>
        <source>Tarvo: you were mentioned</source>
        <translation>Tarvo: sinut mainittiin</translation>
    </message>
    <message>
        <source>Tarvo</source>
        <translation>Tarvo</translation>
    </message>
    <message>
        <source>&amp;Show Tarvo</source>
        <translation>&amp;Näytä Tarvo</translation>
    </message>
    <message>
        <source>&amp;Hide Tarvo</source>
        <translation>&amp;Piilota Tarvo</translation>
    </message>
</context>
<context>
    <name>CUpdateCheck</name>
    <message>
        <source>New version %1 is available.</source>
        <translation>Uusi versio %1 on saatavilla.</translation>
    </message>
    <message>
        <source>Visit the Tarvo website now?</source>
        <translation>Avataanko Tarvon verkkosivu nyt?</translation>
    </message>
    <message>
        <source>Visit the Tarvo website at %1 now?</source>
        <translation>Avataanko Tarvon verkkosivu osoitteessa %1 nyt?</translation>
    </message>
    <message>
        <source>Unable to open update URL: %1</source>
        <translation>Päivitysosoitetta ei voi avata: %1</translation>
    </message>
    <message>
        <source>Update found!</source>
        <translation>Päivitys löytyi!</translation>
    </message>
    <message>
        <source>No new version is available</source>
        <translation>Uutta versiota ei ole saatavilla</translation>
    </message>
</context>
<context>
    <name>NetworkFiles</name>
    <message>
        <source>Enter a name.</source>
        <translation>Anna nimi.</translation>
    </message>
    <message>
        <source>A name has at most %1 characters.</source>
        <translation>Nimessä voi olla enintään %1 merkkiä.</translation>
    </message>
    <message>
        <source>Use only letters, digits, &quot;-&quot;, &quot;_&quot; and &quot;.&quot;.</source>
        <translation>Käytä vain kirjaimia, numeroita sekä merkkejä &quot;-&quot;, &quot;_&quot; ja &quot;.&quot;.</translation>
    </message>
    <message>
        <source>A name cannot start with &quot;.&quot;.</source>
        <translation>Nimi ei voi alkaa merkillä &quot;.&quot;.</translation>
    </message>
    <message>
        <source>A name cannot end in &quot;_events&quot;.</source>
        <translation>Nimen lopussa ei voi olla &quot;_events&quot;.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is the name of a window.</source>
        <translation>&quot;%1&quot; on ikkunan nimi.</translation>
    </message>
</context>
</TS>
