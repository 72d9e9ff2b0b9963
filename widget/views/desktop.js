// Desktop: the widget's wallpaper picture behind the page, a button that launches an
// application and shows its icon, a sound, and the page's own log, which the page writes as
// things happen and opens for the user.
(function () {
  'use strict';
  var f = {};
  var started = false;

  function core() {
    return window.vardleCore;
  }

  function log(text) {
    if (Vardle.has(core(), 'writeToLog_openLogFile_')) core().writeToLog_openLogFile_(text, false);
  }

  function say(text) {
    Vardle.setText(f.result, text);
  }

  function showIcon() {
    if (!Vardle.has(core(), 'pathToApplicationIcon_')) return;
    var path = String(core().pathToApplicationIcon_(f.app.value));
    // The core writes the icon into the widget's folder each time: a fresh address shows it.
    f.icon.src = path === 'extraAppIcon.png' ? path + '?' + Date.now() : path;
  }

  function showWallpaper() {
    if (!Vardle.has(core(), 'wallpaperPicture')) return;
    var picture = core().wallpaperPicture();
    var url = picture === 'nopicture' ? '' : Vardle.homeImage(picture);
    document.body.classList.toggle('wallpaper', !!url);
    document.body.style.backgroundImage = url ? 'url("' + url + '")' : '';
    document.body.dataset.wallpaper = url;
  }

  function button(parent, field, text, action) {
    var b = Vardle.el('button', 'switch', field);
    b.type = 'button';
    b.textContent = text;
    b.addEventListener('click', action);
    parent.appendChild(b);
    return b;
  }

  Vardle.on('notification', function (name) {
    log('notification ' + name);
  });

  Vardle.register({
    id: 'desktop',
    title: 'Desktop',
    interval: 60000,
    available: function (c) {
      return Vardle.has(c, 'launchAppWithName_') && Vardle.has(c, 'writeToLog_openLogFile_');
    },
    build: function (section) {
      var launcher = Vardle.el('div', 'launcher');
      f.launch = Vardle.el('button', 'app', 'desktop-launch');
      f.launch.type = 'button';
      f.icon = Vardle.el('img', 'app-icon', 'desktop-app-icon');
      f.icon.alt = 'launch';
      f.launch.appendChild(f.icon);
      f.launch.addEventListener('click', function () {
        var launched = core().launchAppWithName_(f.app.value);
        log((launched ? 'launched ' : 'could not launch ') + f.app.value);
        say(launched ? 'launched' : 'not launched');
      });
      launcher.appendChild(f.launch);
      f.app = Vardle.el('input', 'app-name', 'desktop-app');
      f.app.value = 'Text Editor';
      f.app.setAttribute('aria-label', 'application');
      f.app.addEventListener('change', showIcon);
      launcher.appendChild(f.app);
      section.appendChild(launcher);

      var actions = Vardle.el('div', 'actions');
      button(actions, 'desktop-sound', 'Sound', function () {
        say(core().playSoundNamed_('message') ? 'playing' : 'no sound');
      });
      button(actions, 'desktop-open-log', 'Open log', function () {
        say(core().writeToLog_openLogFile_('', true) ? 'log opened' : 'no log');
      });
      f.result = Vardle.el('span', 'dim', 'desktop-result');
      actions.appendChild(f.result);
      section.appendChild(actions);
    },
    refresh: function () {
      if (started) return;
      started = true;
      showWallpaper();
      showIcon();
      log('page opened');
    }
  });
})();
