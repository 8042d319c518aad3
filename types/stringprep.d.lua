---@meta icu.stringprep

---A stringprep profile, holding one ICU profile. Every function and constant
---of `icu.stringprep` is also a method or field of a live profile.
---`close` (or `__gc`) releases it and removes its metatable: afterwards the
---value has no methods and every function refuses it with "expecting
---stringprep profile".
---@class stringprep_profile: icu.stringprep
local profile_value = {}

---The icu.stringprep module.
---@class icu.stringprep
---@field RFC3491_NAMEPREP integer 0
---@field RFC3530_NFS4_CS_PREP integer 1
---@field RFC3530_NFS4_CS_PREP_CI integer 2
---@field RFC3530_NFS4_CIS_PREP integer 3
---@field RFC3530_NFS4_MIXED_PREP_PREFIX integer 4
---@field RFC3530_NFS4_MIXED_PREP_SUFFIX integer 5
---@field RFC3722_ISCSI integer 6
---@field RFC3920_NODEPREP integer 7
---@field RFC3920_RESOURCEPREP integer 8
---@field RFC4011_MIB integer 9
---@field RFC4013_SASLPREP integer 10
---@field RFC4505_TRACE integer 11
---@field RFC4518_LDAP integer 12
---@field RFC4518_LDAP_CI integer 13
---@field DEFAULT integer 0: preparation option, refuse unassigned code points
---@field ALLOW_UNASSIGNED integer 1: preparation option, accept them
icu.stringprep = {}

---Opens the profile data file `name`.spp under the ICU data path `path`.
---@param path string
---@param name string
---@return stringprep_profile|nil p
---@return string|nil err the ICU error name
function icu.stringprep.open(path, name) end

---Opens a built-in profile (one of the first fourteen constants).
---@param type integer
---@return stringprep_profile|nil p
---@return string|nil err the ICU error name
function icu.stringprep.openbytype(type) end

---Releases the profile and removes its metatable.
---@param p stringprep_profile
function icu.stringprep.close(p) end

---Prepares a text with the profile.
---@param p stringprep_profile
---@param u ustring
---@param options? integer DEFAULT or ALLOW_UNASSIGNED
---@return ustring|nil result
---@return string|nil err the ICU error name
---@return integer|nil line
---@return integer|nil offset
function icu.stringprep.prepare(p, u, options) end

return icu.stringprep
