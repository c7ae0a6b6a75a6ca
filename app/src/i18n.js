'use strict';
// Interface languages: shows the English page in the user's chosen interface language.
