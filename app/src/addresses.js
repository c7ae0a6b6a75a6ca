// Addresses of services and sites outside this system that the page itself uses. A distributor
// sets them here (the native side's are in app/CMakeLists.txt); until then they name hosts under
// the reserved .invalid domain, so no build reaches a stranger's server by accident.
export const OUTSIDE_ADDRESSES = Object.freeze({
  // Where users get the Nimbo model server for this system, linked from the settings panel.
  nimboInstaller: 'https://nimbo.invalid/download/',
  // The remote-access relay's public side, where the user's other devices reach this computer.
  relayPublicBase: 'https://relay.orvane.invalid',
  // Quick links of the Browse tab: sites to read in translation.
  browseNews: 'https://news.example.invalid/',
  browseEncyclopedia: 'https://encyclopedia.example.invalid/',
  browseForum: 'https://forum.example.invalid/',
  // The online edition of Voxen ("Voxen Cloud" on the Voxen tab).
  voxenCloud: 'https://voxen.orvane.invalid',
  // The mail domain of the voicemail addresses, and the page on setting one up with a carrier.
  voxenMailDomain: 'voicemail.orvane.invalid',
  voxenVoicemailHowTo: 'https://voxen.orvane.invalid/voicemail',
});
