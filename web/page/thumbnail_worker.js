'use strict';
// The gallery's worker: the module's own instance, drawing one thumbnail a
// message (Scrollglass.thumbnails.serve).
importScripts('scrollglass.js', 'thumbnails.js');
Scrollglass.thumbnails.serve();
