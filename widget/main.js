// Starts the page: finds the core, mounts every view the core can serve in the order the
// settings give, runs each shown view on its own timer, and puts the settings panel last.
(function () {
  'use strict';
  var root = document.getElementById('widget');
  var status = document.getElementById('status');
  var core = window.vardleCore;
  var mounted = {};  // view id -> {view, section, timer}

  function say(text) {
    status.hidden = !text;
    status.textContent = text || '';
  }

  function log(text) {
    if (Vardle.settings.get().log && Vardle.has(core, 'writeToLog_openLogFile_')) {
      core.writeToLog_openLogFile_(text, false);
    }
  }

  // The core's calls into the page.
  window.takeProcessesList = function (list) {
    Vardle.emit('processes', list);
  };
  window.checkNewVersion = function (answer) {
    Vardle.emit('version', answer);
  };
  window.addEventListener('vardle-notification', function (event) {
    Vardle.emit('notification', event.detail.name);
    log('notification ' + event.detail.name);
  });
  window.addEventListener('vardle-disconnected', function () {
    say('The host has stopped; reload the page once it runs again.');
  });
  // An alert's click brings the widget up: the chosen sound says so.
  Vardle.on('shown', function (id) {
    var sound = Vardle.settings.get().sound;
    if (sound && Vardle.has(core, 'playSoundNamed_')) core.playSoundNamed_(sound);
    log('alert shown: ' + id);
  });

  if (!core) {
    say('The widget\'s core is not here: open this page from the address vardle-host prints.');
    return;
  }
  core.finishInit();

  // The widget's wallpaper picture behind the page.
  if (Vardle.has(core, 'wallpaperPicture')) {
    var picture = core.wallpaperPicture();
    var url = picture === 'nopicture' ? '' : Vardle.homeImage(picture);
    document.body.classList.toggle('wallpaper', !!url);
    document.body.style.backgroundImage = url ? 'url("' + url + '")' : '';
    document.body.dataset.wallpaper = url;
  }

  Vardle.views.forEach(function (view) {
    if (!view.available(core)) return;
    var section = Vardle.el('section', 'view view-' + view.id);
    section.id = 'view-' + view.id;
    var heading = Vardle.el('h2', 'view-title');
    heading.id = 'title-' + view.id;
    heading.textContent = view.title;
    section.setAttribute('aria-labelledby', heading.id);
    section.appendChild(heading);
    view.build(section);
    mounted[view.id] = {view: view, section: section, timer: null};
  });

  var settingsSection = Vardle.el('section', 'view view-settings');
  settingsSection.id = 'view-settings';
  settingsSection.setAttribute('aria-label', 'Settings');
  Vardle.settingsView.build(settingsSection);

  function tick(m) {
    try {
      m.view.refresh(core);
      m.section.classList.remove('failed');
    } catch (error) {
      m.section.classList.add('failed');
      console.error(error);
    }
  }

  // Shown views in the settings' order, each refreshing at its own pace or the setting's,
  // whichever is slower, on the page's one clock (draw.js); a hidden view costs nothing.
  function arrange(settings) {
    var every = Math.max(1, Number(settings.interval) || 1) * 1000;
    Object.keys(mounted).forEach(function (id) {
      var m = mounted[id];
      if (m.timer) Vardle.clock.cancel(m.timer);
      m.timer = null;
      m.section.hidden = settings.panels.indexOf(id) < 0;
    });
    settings.panels.forEach(function (id) {
      var m = mounted[id];
      if (!m) return;
      root.appendChild(m.section);
      tick(m);
      m.timer = Vardle.clock.every(Math.max(m.view.interval, every), function () {
        tick(m);
      });
    });
    Object.keys(mounted).forEach(function (id) {
      if (mounted[id].section.hidden) root.appendChild(mounted[id].section);
    });
    root.appendChild(settingsSection);
  }

  arrange(Vardle.settings.get());
  Vardle.settings.listen(arrange);
  log('page opened');
  Vardle.alerts.start(core);
})();
