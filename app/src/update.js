'use strict';
// The update bar and the About tab's version and update rows.
