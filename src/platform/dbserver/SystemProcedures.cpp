// The one table of every system procedure of SQL Server 2000, by family: those built run
// their body, the others are refused with Msg 40000 naming them, never taken for a user's
// misspelt procedure (Msg 2812). Also what every family's bodies share.

#include "platform/dbserver/Session.h"
#include "platform/dbserver/SystemProcedures.h"

#include <algorithm>

namespace dbserver {

// Holds one table of system procedure names, each paired with the member function that runs it or
// with null when the procedure is only known by name, and the helpers that procedure bodies share.
// The name checks and the dispatcher walk the same table with case-insensitive comparison.
// systemProcedure refuses a null-bodied entry and otherwise runs the body, unless SET FMTONLY is
// on. It then stores a return status taken from the error messages the body appended, or from the
// error it threw. Bodies read their arguments through procArgument and hand rows and informational
// messages to the client through rows and info.
SqlError noPermission(int line)
{
    // A new SqlError with number 15247 and severity 16 is built on each call; callers throw the
    // returned value themselves.
    return SqlError(15247, 16, line, QStringLiteral("User does not have permission to perform this action."), false, 1);
}

// Creates a new SqlError with number 15014 and severity 16.
SqlError noSuchRole(int line, const QString& role)
{
    // The role name goes into the text exactly as passed, with no case change or trimming, between
    // the apostrophes of the message.
    return SqlError(15014, 16, line, QStringLiteral("The role '%1' does not exist in the current database.").arg(role),
                    false, 1);
}

// Turns a procedure argument into text for bodies that compare or print names.
QString argumentText(const QVariant& v)
{
    // A NULL argument gives a null QString, so a caller that tests isNull on the result still sees
    // NULL; any other value goes through QVariant::toString.
    return v.isNull() ? QString() : v.toString();
}

// A function-local static, so the table is built once, on the first call, and C++ makes that first
// build safe if threads race to it. Later calls return the same object. Lookups scan it linearly
// and take the first name that matches, so if a name appeared twice only the earlier entry would
// ever run. An entry may reuse another procedure's body, as sp_revokedbaccess does with
// spDropuser.
const std::vector<EngineSession::SystemProcedure>& EngineSession::systemProcedures()
{
    // A null body: a procedure of SQL Server 2000 the embedded server does not have.
    static const std::vector<SystemProcedure> list = {
        // ---- objects (ObjectProcedures.cpp; statistics with indexes, bindings with rules)
        {u"sp_help", &EngineSession::spHelp},
        {u"sp_helptext", &EngineSession::spHelptext},
        {u"sp_helpindex", &EngineSession::spHelpindex},
        {u"sp_helpconstraint", &EngineSession::spHelpconstraint},
        {u"sp_helpstats", &EngineSession::spHelpstats},
        {u"sp_createstats", &EngineSession::spCreatestats},
        {u"sp_autostats", &EngineSession::spAutostats},
        {u"sp_recompile", &EngineSession::spRecompile},
        {u"sp_bindrule", &EngineSession::spBindrule},
        {u"sp_unbindrule", &EngineSession::spUnbindrule},
        {u"sp_bindefault", &EngineSession::spBindefault},
        {u"sp_unbindefault", &EngineSession::spUnbindefault},
        {u"sp_addtype", &EngineSession::spAddtype},
        {u"sp_droptype", &EngineSession::spDroptype},
        {u"sp_tableoption", &EngineSession::spTableoption},
        {u"sp_rename", &EngineSession::spRename},
        {u"sp_spaceused", &EngineSession::spSpaceused},
        {u"sp_depends", &EngineSession::spDepends},
        {u"sp_addextendedproperty", nullptr},
        {u"sp_dropextendedproperty", nullptr},
        {u"sp_updateextendedproperty", nullptr},
        {u"sp_helptrigger", nullptr},
        {u"sp_indexoption", nullptr},
        {u"sp_procoption", nullptr},
        {u"sp_refreshview", nullptr},
        {u"sp_settriggerorder", nullptr},
        {u"sp_updatestats", nullptr},
        {u"sp_validname", nullptr},
        // ---- catalogue (CatalogProcedures.cpp)
        {u"sp_pkeys", &EngineSession::spPkeys},
        {u"sp_fkeys", &EngineSession::spFkeys},
        {u"sp_server_info", &EngineSession::spServerInfo},
        {u"sp_tables", &EngineSession::spTables},
        {u"sp_stored_procedures", &EngineSession::spStoredProcedures},
        {u"sp_statistics", &EngineSession::spStatistics},
        {u"sp_sproc_columns", &EngineSession::spSprocColumns},
        {u"sp_special_columns", &EngineSession::spSpecialColumns},
        {u"sp_databases", &EngineSession::spDatabases},
        {u"sp_columns", &EngineSession::spColumns},
        {u"sp_column_privileges", nullptr},
        {u"sp_datatype_info", &EngineSession::spDatatypeInfo},
        {u"sp_table_privileges", nullptr},
        // the OLE DB provider's schema rowsets
        {u"sp_catalogs_rowset", nullptr},
        {u"sp_check_constbytable_rowset", nullptr},
        {u"sp_check_constraints_rowset", nullptr},
        {u"sp_column_privileges_rowset", nullptr},
        {u"sp_columns_rowset", nullptr},
        {u"sp_foreign_keys_rowset", nullptr},
        {u"sp_indexes_rowset", nullptr},
        {u"sp_linkedservers_rowset", nullptr},
        {u"sp_primary_keys_rowset", nullptr},
        {u"sp_procedure_params_rowset", nullptr},
        {u"sp_procedures_rowset", nullptr},
        {u"sp_provider_types_rowset", nullptr},
        {u"sp_schemata_rowset", nullptr},
        {u"sp_statistics_rowset", nullptr},
        {u"sp_table_constraints_rowset", nullptr},
        {u"sp_table_privileges_rowset", nullptr},
        {u"sp_tables_info_rowset", nullptr},
        {u"sp_tables_rowset", nullptr},
        {u"sp_views_rowset", nullptr},
        // ---- security (SecurityProcedures.cpp; sp_helprotect with GRANT in Security.cpp)
        {u"sp_helprotect", &EngineSession::spHelprotect},
        {u"sp_helprole", &EngineSession::spHelprole},
        {u"sp_helpuser", &EngineSession::spHelpuser},
        {u"sp_addlogin", &EngineSession::spAddlogin},
        {u"sp_grantdbaccess", &EngineSession::spGrantdbaccess},
        {u"sp_adduser", &EngineSession::spAdduser},
        {u"sp_addrole", &EngineSession::spAddrole},
        {u"sp_addrolemember", &EngineSession::spAddrolemember},
        {u"sp_droprole", &EngineSession::spDroprole},
        {u"sp_dropuser", &EngineSession::spDropuser},
        {u"sp_revokedbaccess", &EngineSession::spDropuser},
        {u"sp_password", &EngineSession::spPassword},
        {u"sp_helplogins", &EngineSession::spHelplogins},
        {u"sp_dropsrvrolemember", &EngineSession::spDropsrvrolemember},
        {u"sp_droprolemember", &EngineSession::spDroprolemember},
        {u"sp_droplogin", &EngineSession::spDroplogin},
        {u"sp_defaultdb", &EngineSession::spDefaultdb},
        {u"sp_changeobjectowner", &EngineSession::spChangeobjectowner},
        {u"sp_changedbowner", &EngineSession::spChangedbowner},
        {u"sp_addsrvrolemember", &EngineSession::spAddsrvrolemember},
        {u"sp_addalias", nullptr},
        {u"sp_addapprole", nullptr},
        {u"sp_addgroup", nullptr},
        {u"sp_addremotelogin", nullptr},
        {u"sp_approlepassword", nullptr},
        {u"sp_change_users_login", nullptr},
        {u"sp_changegroup", nullptr},
        {u"sp_dbfixedrolepermission", nullptr},
        {u"sp_defaultlanguage", nullptr},
        {u"sp_denylogin", nullptr},
        {u"sp_dropalias", nullptr},
        {u"sp_dropapprole", nullptr},
        {u"sp_dropgroup", nullptr},
        {u"sp_dropremotelogin", nullptr},
        {u"sp_grantlogin", nullptr},
        {u"sp_helpdbfixedrole", nullptr},
        {u"sp_helpgroup", nullptr},
        {u"sp_helpntgroup", nullptr},
        {u"sp_helpremotelogin", nullptr},
        {u"sp_helprolemember", &EngineSession::spHelprolemember},
        {u"sp_helpsrvrole", nullptr},
        {u"sp_helpsrvrolemember", nullptr},
        {u"sp_MShasdbaccess", nullptr},
        {u"sp_remoteoption", nullptr},
        {u"sp_revokelogin", nullptr},
        {u"sp_setapprole", nullptr},
        {u"sp_srvrolepermission", nullptr},
        {u"sp_validatelogins", nullptr},
        // ---- the server and its databases (ServerProcedures.cpp; sp_dboption with databases)
        {u"sp_dboption", &EngineSession::spDboption},
        {u"sp_helpfile", &EngineSession::spHelpfile},
        {u"sp_configure", &EngineSession::spConfigure},
        {u"sp_who", &EngineSession::spWho},
        {u"sp_helpdb", &EngineSession::spHelpdb},
        {u"sp_add_data_file_recover_suspect_db", nullptr},
        {u"sp_add_log_file_recover_suspect_db", nullptr},
        {u"sp_addextendedproc", nullptr},
        {u"sp_addlanguage", nullptr},
        {u"sp_addmessage", nullptr},
        {u"sp_addserver", nullptr},
        {u"sp_addumpdevice", nullptr},
        {u"sp_altermessage", nullptr},
        {u"sp_attach_db", nullptr},
        {u"sp_attach_single_file_db", nullptr},
        {u"sp_certify_removable", nullptr},
        {u"sp_create_removable", nullptr},
        {u"sp_cycle_errorlog", nullptr},
        {u"sp_dbcmptlevel", nullptr},
        {u"sp_dbremove", nullptr},
        {u"sp_delete_backuphistory", nullptr},
        {u"sp_detach_db", nullptr},
        {u"sp_dropdevice", nullptr},
        {u"sp_dropextendedproc", nullptr},
        {u"sp_droplanguage", nullptr},
        {u"sp_dropmessage", nullptr},
        {u"sp_dropserver", nullptr},
        {u"sp_helpdevice", nullptr},
        {u"sp_helpextendedproc", nullptr},
        {u"sp_helpfilegroup", nullptr},
        {u"sp_helplanguage", nullptr},
        {u"sp_helpserver", nullptr},
        {u"sp_helpsort", nullptr},
        {u"sp_lock", &EngineSession::spLock},
        {u"sp_monitor", nullptr},
        {u"sp_renamedb", nullptr},
        {u"sp_resetstatus", nullptr},
        {u"sp_serveroption", nullptr},
        {u"sp_setnetname", nullptr},
        {u"sp_who2", nullptr},
        {u"sp_MSforeachdb", nullptr},
        {u"sp_MSforeachtable", nullptr},
        // ---- execution, locks and sessions (sp_executesql with dynamic SQL)
        {u"sp_executesql", &EngineSession::spExecutesql},
        {u"sp_bindsession", nullptr},
        {u"sp_getapplock", nullptr},
        {u"sp_getbindtoken", nullptr},
        {u"sp_invalidate_textptr", nullptr},
        {u"sp_releaseapplock", nullptr},
        {u"sp_reset_connection", nullptr},
        {u"sp_prepare", nullptr},
        {u"sp_execute", nullptr},
        {u"sp_prepexec", nullptr},
        {u"sp_prepexecrpc", nullptr},
        {u"sp_unprepare", nullptr},
        // ---- cursors
        {u"sp_cursor", nullptr},
        {u"sp_cursorclose", nullptr},
        {u"sp_cursorexecute", nullptr},
        {u"sp_cursorfetch", nullptr},
        {u"sp_cursoropen", nullptr},
        {u"sp_cursoroption", nullptr},
        {u"sp_cursorprepare", nullptr},
        {u"sp_cursorprepexec", nullptr},
        {u"sp_cursorunprepare", nullptr},
        {u"sp_cursor_list", nullptr},
        {u"sp_describe_cursor", nullptr},
        {u"sp_describe_cursor_columns", nullptr},
        {u"sp_describe_cursor_tables", nullptr},
        // ---- linked servers and distributed queries
        {u"sp_addlinkedserver", nullptr},
        {u"sp_addlinkedsrvlogin", nullptr},
        {u"sp_catalogs", nullptr},
        {u"sp_column_privileges_ex", nullptr},
        {u"sp_columns_ex", nullptr},
        {u"sp_droplinkedsrvlogin", nullptr},
        {u"sp_foreignkeys", nullptr},
        {u"sp_helplinkedsrvlogin", nullptr},
        {u"sp_indexes", nullptr},
        {u"sp_linkedservers", nullptr},
        {u"sp_primarykeys", nullptr},
        {u"sp_table_privileges_ex", nullptr},
        {u"sp_tables_ex", nullptr},
        // ---- full-text search
        {u"sp_fulltext_catalog", nullptr},
        {u"sp_fulltext_column", nullptr},
        {u"sp_fulltext_database", nullptr},
        {u"sp_fulltext_service", nullptr},
        {u"sp_fulltext_table", nullptr},
        {u"sp_help_fulltext_catalogs", nullptr},
        {u"sp_help_fulltext_catalogs_cursor", nullptr},
        {u"sp_help_fulltext_columns", nullptr},
        {u"sp_help_fulltext_columns_cursor", nullptr},
        {u"sp_help_fulltext_tables", nullptr},
        {u"sp_help_fulltext_tables_cursor", nullptr},
        // ---- OLE Automation, XML, the Web Assistant, Active Directory
        {u"sp_OACreate", nullptr},
        {u"sp_OADestroy", nullptr},
        {u"sp_OAGetErrorInfo", nullptr},
        {u"sp_OAGetProperty", nullptr},
        {u"sp_OAMethod", nullptr},
        {u"sp_OASetProperty", nullptr},
        {u"sp_OAStop", nullptr},
        {u"sp_xml_preparedocument", nullptr},
        {u"sp_xml_removedocument", nullptr},
        {u"sp_dropwebtask", nullptr},
        {u"sp_enumcodepages", nullptr},
        {u"sp_makewebtask", nullptr},
        {u"sp_runwebtask", nullptr},
        {u"sp_ActiveDirectory_Obj", nullptr},
        {u"sp_ActiveDirectory_SCP", nullptr},
        // ---- mail, tracing, the agent, maintenance plans, log shipping
        {u"sp_processmail", nullptr},
        {u"sp_trace_create", nullptr},
        {u"sp_trace_generateevent", nullptr},
        {u"sp_trace_setevent", nullptr},
        {u"sp_trace_setfilter", nullptr},
        {u"sp_trace_setstatus", nullptr},
        {u"sp_add_alert", nullptr},
        {u"sp_add_category", nullptr},
        {u"sp_add_job", nullptr},
        {u"sp_add_jobschedule", nullptr},
        {u"sp_add_jobserver", nullptr},
        {u"sp_add_jobstep", nullptr},
        {u"sp_add_notification", nullptr},
        {u"sp_add_operator", nullptr},
        {u"sp_add_targetservergroup", nullptr},
        {u"sp_add_targetsvrgrp_member", nullptr},
        {u"sp_apply_job_to_targets", nullptr},
        {u"sp_delete_alert", nullptr},
        {u"sp_delete_category", nullptr},
        {u"sp_delete_job", nullptr},
        {u"sp_delete_jobschedule", nullptr},
        {u"sp_delete_jobserver", nullptr},
        {u"sp_delete_jobstep", nullptr},
        {u"sp_delete_notification", nullptr},
        {u"sp_delete_operator", nullptr},
        {u"sp_delete_targetserver", nullptr},
        {u"sp_delete_targetservergroup", nullptr},
        {u"sp_delete_targetsvrgrp_member", nullptr},
        {u"sp_help_alert", nullptr},
        {u"sp_help_category", nullptr},
        {u"sp_help_downloadlist", nullptr},
        {u"sp_help_job", nullptr},
        {u"sp_help_jobhistory", nullptr},
        {u"sp_help_jobschedule", nullptr},
        {u"sp_help_jobserver", nullptr},
        {u"sp_help_jobstep", nullptr},
        {u"sp_help_notification", nullptr},
        {u"sp_help_operator", nullptr},
        {u"sp_help_targetserver", nullptr},
        {u"sp_help_targetservergroup", nullptr},
        {u"sp_helptask", nullptr},
        {u"sp_manage_jobs_by_login", nullptr},
        {u"sp_msx_defect", nullptr},
        {u"sp_msx_enlist", nullptr},
        {u"sp_post_msx_operation", nullptr},
        {u"sp_purge_jobhistory", nullptr},
        {u"sp_purgehistory", nullptr},
        {u"sp_reassigntask", nullptr},
        {u"sp_remove_job_from_targets", nullptr},
        {u"sp_resync_targetserver", nullptr},
        {u"sp_start_job", nullptr},
        {u"sp_stop_job", nullptr},
        {u"sp_update_alert", nullptr},
        {u"sp_update_category", nullptr},
        {u"sp_update_job", nullptr},
        {u"sp_update_jobschedule", nullptr},
        {u"sp_update_jobstep", nullptr},
        {u"sp_update_notification", nullptr},
        {u"sp_update_operator", nullptr},
        {u"sp_update_targetservergroup", nullptr},
        {u"sp_updatetask", nullptr},
        {u"sp_add_maintenance_plan", nullptr},
        {u"sp_add_maintenance_plan_db", nullptr},
        {u"sp_add_maintenance_plan_job", nullptr},
        {u"sp_delete_maintenance_plan", nullptr},
        {u"sp_delete_maintenance_plan_db", nullptr},
        {u"sp_delete_maintenance_plan_job", nullptr},
        {u"sp_help_maintenance_plan", nullptr},
        {u"sp_add_log_shipping_database", nullptr},
        {u"sp_add_log_shipping_plan", nullptr},
        {u"sp_add_log_shipping_plan_database", nullptr},
        {u"sp_add_log_shipping_primary", nullptr},
        {u"sp_add_log_shipping_secondary", nullptr},
        {u"sp_can_tlog_be_applied", nullptr},
        {u"sp_change_monitor_role", nullptr},
        {u"sp_change_primary_role", nullptr},
        {u"sp_change_secondary_role", nullptr},
        {u"sp_create_log_shipping_monitor_account", nullptr},
        {u"sp_define_log_shipping_monitor", nullptr},
        {u"sp_delete_log_shipping_database", nullptr},
        {u"sp_delete_log_shipping_plan", nullptr},
        {u"sp_delete_log_shipping_plan_database", nullptr},
        {u"sp_delete_log_shipping_primary", nullptr},
        {u"sp_delete_log_shipping_secondary", nullptr},
        {u"sp_get_log_shipping_monitor_info", nullptr},
        {u"sp_remove_log_shipping_monitor", nullptr},
        {u"sp_resolve_logins", nullptr},
        {u"sp_update_log_shipping_monitor_info", nullptr},
        {u"sp_update_log_shipping_plan", nullptr},
        {u"sp_update_log_shipping_plan_database", nullptr},
        // ---- replication
        {u"sp_add_agent_parameter", nullptr},
        {u"sp_add_agent_profile", nullptr},
        {u"sp_addarticle", nullptr},
        {u"sp_adddistpublisher", nullptr},
        {u"sp_adddistributiondb", nullptr},
        {u"sp_adddistributor", nullptr},
        {u"sp_addmergealternatepublisher", nullptr},
        {u"sp_addmergearticle", nullptr},
        {u"sp_addmergefilter", nullptr},
        {u"sp_addmergepublication", nullptr},
        {u"sp_addmergepullsubscription", nullptr},
        {u"sp_addmergepullsubscription_agent", nullptr},
        {u"sp_addmergesubscription", nullptr},
        {u"sp_addpublication", nullptr},
        {u"sp_addpublication_snapshot", nullptr},
        {u"sp_addpublisher70", nullptr},
        {u"sp_addpullsubscription", nullptr},
        {u"sp_addpullsubscription_agent", nullptr},
        {u"sp_addscriptexec", nullptr},
        {u"sp_addsubscriber", nullptr},
        {u"sp_addsubscriber_schedule", nullptr},
        {u"sp_addsubscription", nullptr},
        {u"sp_addsynctriggers", nullptr},
        {u"sp_addtabletocontents", nullptr},
        {u"sp_adjustpublisheridentityrange", nullptr},
        {u"sp_article_validation", nullptr},
        {u"sp_articlecolumn", nullptr},
        {u"sp_articlefilter", nullptr},
        {u"sp_articlesynctranprocs", nullptr},
        {u"sp_articleview", nullptr},
        {u"sp_attachsubscription", nullptr},
        {u"sp_browsemergesnapshotfolder", nullptr},
        {u"sp_browsereplcmds", nullptr},
        {u"sp_browsesnapshotfolder", nullptr},
        {u"sp_change_agent_parameter", nullptr},
        {u"sp_change_agent_profile", nullptr},
        {u"sp_change_subscription_properties", nullptr},
        {u"sp_changearticle", nullptr},
        {u"sp_changedistpublisher", nullptr},
        {u"sp_changedistributiondb", nullptr},
        {u"sp_changedistributor_password", nullptr},
        {u"sp_changedistributor_property", nullptr},
        {u"sp_changemergearticle", nullptr},
        {u"sp_changemergefilter", nullptr},
        {u"sp_changemergepublication", nullptr},
        {u"sp_changemergepullsubscription", nullptr},
        {u"sp_changemergesubscription", nullptr},
        {u"sp_changepublication", nullptr},
        {u"sp_changesubscriber", nullptr},
        {u"sp_changesubscriber_schedule", nullptr},
        {u"sp_changesubscription", nullptr},
        {u"sp_changesubstatus", nullptr},
        {u"sp_check_for_sync_trigger", nullptr},
        {u"sp_copymergesnapshot", nullptr},
        {u"sp_copysnapshot", nullptr},
        {u"sp_copysubscription", nullptr},
        {u"sp_deletemergeconflictrow", nullptr},
        {u"sp_disableagentoffload", nullptr},
        {u"sp_drop_agent_parameter", nullptr},
        {u"sp_drop_agent_profile", nullptr},
        {u"sp_dropanonymousagent", nullptr},
        {u"sp_droparticle", nullptr},
        {u"sp_dropdistpublisher", nullptr},
        {u"sp_dropdistributiondb", nullptr},
        {u"sp_dropdistributor", nullptr},
        {u"sp_dropmergealternatepublisher", nullptr},
        {u"sp_dropmergearticle", nullptr},
        {u"sp_dropmergefilter", nullptr},
        {u"sp_dropmergepublication", nullptr},
        {u"sp_dropmergepullsubscription", nullptr},
        {u"sp_dropmergesubscription", nullptr},
        {u"sp_droppublication", nullptr},
        {u"sp_droppullsubscription", nullptr},
        {u"sp_dropsubscriber", nullptr},
        {u"sp_dropsubscription", nullptr},
        {u"sp_dsninfo", nullptr},
        {u"sp_dumpparamcmd", nullptr},
        {u"sp_enableagentoffload", nullptr},
        {u"sp_enumcustomresolvers", nullptr},
        {u"sp_enumdsn", nullptr},
        {u"sp_enumfullsubscribers", nullptr},
        {u"sp_expired_subscription_cleanup", nullptr},
        {u"sp_generatefilters", nullptr},
        {u"sp_get_distributor", nullptr},
        {u"sp_getagentoffloadinfo", nullptr},
        {u"sp_getmergedeletetype", nullptr},
        {u"sp_getqueuedrows", nullptr},
        {u"sp_getsubscriptiondtspackagename", nullptr},
        {u"sp_grant_publication_access", nullptr},
        {u"sp_help_agent_default", nullptr},
        {u"sp_help_agent_parameter", nullptr},
        {u"sp_help_agent_profile", nullptr},
        {u"sp_help_publication_access", nullptr},
        {u"sp_helparticle", nullptr},
        {u"sp_helparticlecolumns", nullptr},
        {u"sp_helparticledts", nullptr},
        {u"sp_helpdistpublisher", nullptr},
        {u"sp_helpdistributiondb", nullptr},
        {u"sp_helpdistributor", nullptr},
        {u"sp_helpmergealternatepublisher", nullptr},
        {u"sp_helpmergearticle", nullptr},
        {u"sp_helpmergearticleconflicts", nullptr},
        {u"sp_helpmergeconflictrows", nullptr},
        {u"sp_helpmergedeleteconflictrows", nullptr},
        {u"sp_helpmergefilter", nullptr},
        {u"sp_helpmergepublication", nullptr},
        {u"sp_helpmergepullsubscription", nullptr},
        {u"sp_helpmergesubscription", nullptr},
        {u"sp_helppublication", nullptr},
        {u"sp_helppublication_snapshot", nullptr},
        {u"sp_helppublicationsync", nullptr},
        {u"sp_helppullsubscription", nullptr},
        {u"sp_helpreplfailovermode", nullptr},
        {u"sp_helpreplicationdboption", nullptr},
        {u"sp_helpreplicationoption", nullptr},
        {u"sp_helpsubscriberinfo", nullptr},
        {u"sp_helpsubscription", nullptr},
        {u"sp_helpsubscription_properties", nullptr},
        {u"sp_ivindexhasnullcols", nullptr},
        {u"sp_link_publication", nullptr},
        {u"sp_marksubscriptionvalidation", nullptr},
        {u"sp_mergearticlecolumn", nullptr},
        {u"sp_mergecleanupmetadata", nullptr},
        {u"sp_mergedummyupdate", nullptr},
        {u"sp_mergesubscription_cleanup", nullptr},
        {u"sp_publication_validation", nullptr},
        {u"sp_refreshsubscriptions", nullptr},
        {u"sp_reinitmergepullsubscription", nullptr},
        {u"sp_reinitmergesubscription", nullptr},
        {u"sp_reinitpullsubscription", nullptr},
        {u"sp_reinitsubscription", nullptr},
        {u"sp_removedbreplication", nullptr},
        {u"sp_repladdcolumn", nullptr},
        {u"sp_replcmds", nullptr},
        {u"sp_replcounters", nullptr},
        {u"sp_repldone", nullptr},
        {u"sp_repldropcolumn", nullptr},
        {u"sp_replflush", nullptr},
        {u"sp_replicationdboption", nullptr},
        {u"sp_replication_agent_checkup", nullptr},
        {u"sp_replqueuemonitor", nullptr},
        {u"sp_replsetoriginator", nullptr},
        {u"sp_replshowcmds", nullptr},
        {u"sp_repltrans", nullptr},
        {u"sp_restoredbreplication", nullptr},
        {u"sp_revoke_publication_access", nullptr},
        {u"sp_script_synctran_commands", nullptr},
        {u"sp_scriptdelproc", nullptr},
        {u"sp_scriptinsproc", nullptr},
        {u"sp_scriptmappedupdproc", nullptr},
        {u"sp_scriptpublicationcustomprocs", nullptr},
        {u"sp_scriptupdproc", nullptr},
        {u"sp_setreplfailovermode", nullptr},
        {u"sp_showrowreplicainfo", nullptr},
        {u"sp_subscription_cleanup", nullptr},
        {u"sp_table_validation", nullptr},
        {u"sp_update_agent_profile", nullptr},
        {u"sp_validatemergepublication", nullptr},
        {u"sp_validatemergesubscription", nullptr},
        {u"sp_vupgrade_replication", nullptr},
        // ---- extended procedures
        {u"xp_cmdshell", nullptr},
        {u"xp_deletemail", nullptr},
        {u"xp_enumgroups", nullptr},
        {u"xp_findnextmsg", nullptr},
        {u"xp_grantlogin", nullptr},
        {u"xp_logevent", nullptr},
        {u"xp_loginconfig", nullptr},
        {u"xp_logininfo", nullptr},
        {u"xp_msver", nullptr},
        {u"xp_readmail", nullptr},
        {u"xp_revokelogin", nullptr},
        {u"xp_sendmail", nullptr},
        {u"xp_sprintf", nullptr},
        {u"xp_sqlmaint", nullptr},
        {u"xp_sscanf", nullptr},
        {u"xp_startmail", nullptr},
        {u"xp_stopmail", nullptr},
    };
    // A reference to the static, valid for the rest of the program; callers must not keep
    // iterators across anything that could rebuild it, and nothing here does.
    return list;
}

// Lists every name in table order with its case as written, including names whose body is null.
QStringList EngineSession::systemProcedureNames()
{
    // Starts empty and grows by one entry per table row, so the count always equals the table's
    // size.
    QStringList names;
    for (const SystemProcedure& p : systemProcedures())
        names << p.name.toString();
    return names;
}

// Says whether a name belongs to the table, ignoring case. Entries with a null body count too, so
// such a name is seen as a system procedure and not as an unknown user procedure.
bool EngineSession::isSystemProcedureName(const QString& name)
{
    // The reference to the static table avoids copying the vector for each check.
    const auto& list = systemProcedures();
    // any_of stops at the first match; with no match, including for an empty name, the result is
    // false.
    return std::any_of(list.begin(), list.end(),
                       [&](const SystemProcedure& p) { return name.compare(p.name, Qt::CaseInsensitive) == 0; });
}

// Returns false when no entry matches, so the caller can look for the procedure elsewhere. It
// returns true once a body has run, or was skipped under FMTONLY, and its status has been stored.
// It throws when the body fails or has no implementation.
bool EngineSession::systemProcedure(const QString& name, const ExecStatement& s, dbclient::BatchResult& out)
{
    // Same linear, case-insensitive scan as isSystemProcedureName, so the two never disagree on
    // what counts as a system procedure.
    for (const SystemProcedure& p : systemProcedures()) {
        if (name.compare(p.name, Qt::CaseInsensitive) != 0)
            continue;
        // A null run pointer marks a name that is known but has no body here.
        if (!p.run) {
            // The statement fails as a missing procedure's would (Msg 2812): the batch goes on.
            const SqlError refused = err::unsupported(s.line, p.name.toString());
            // The error is rebuilt from err::unsupported's number, severity, line, text and state,
            // with false in the fifth argument as noPermission and noSuchRole pass it. No return
            // status is set on this path.
            throw SqlError(refused.number(), refused.severity(), refused.line(), refused.text(), false,
                           refused.state());
        }
        // SET FMTONLY ON: nothing of a system procedure runs. The status is 0 when no error was reported
        // while it ran; sp_executesql gives the last error of its batch, the others 1.
        const std::size_t before = out.items.size();
        // Only SqlError and BatchAbort are caught, to record the status before passing them on;
        // any other exception leaves the return variable untouched.
        try {
            // Under FMTONLY the body is skipped entirely, the loop below finds no new messages,
            // and the status stored is 0.
            if (!m_fmtOnly)
                (this->*p.run)(s, out);
        } catch (const SqlError& e) {
            // The return variable is filled before rethrowing, so it holds the failure even though
            // the statement ends with an error.
            setFailedStatus(s, name, e.number());
            // A plain rethrow keeps the original exception object and its type for the caller.
            throw;
        } catch (const BatchAbort& a) {
            // A BatchAbort carries its SqlError in error, whose number is what sp_executesql's
            // status uses.
            setFailedStatus(s, name, a.error.number());
            // The rethrow lets the abort end the batch after the status has been recorded.
            throw;
        }
        // Status stays 0 unless an error message appears among the items this call added.
        int status = 0;
        // Only items from the index saved before the call are examined, so errors left by earlier
        // statements in out do not count. Each error overwrites the status, so the last one wins.
        // For example, if sp_executesql emits errors 208 and then 207, the status is 207; any
        // other procedure gets 1 for the same output.
        for (std::size_t i = before; i < out.items.size(); ++i)
            if (out.items[i].kind == dbclient::ResultItem::Kind::Message && out.items[i].message.isError())
                status = name.compare(u"sp_executesql", Qt::CaseInsensitive) == 0
                             ? static_cast<int>(out.items[i].message.number)
                             : 1;
        // Stored even when the status is 0, so a return variable always receives a value after a
        // successful run.
        setReturnStatus(s, status);
        // Returning true tells the caller the EXEC was handled here and must not be resolved as a
        // user procedure.
        return true;
    }
    // Reached only when no table entry matched the name.
    return false;
}

// Called only from the catch blocks of systemProcedure, with the number of the error being
// rethrown.
void EngineSession::setFailedStatus(const ExecStatement& s, const QString& name, int error)
{
    // A procedure that ends with an error gives 1 (sp_executesql the error's number). A return variable
    // that is not declared is the statement's error, not this one.
    if (s.returnVariable.isEmpty() || !variable(s.returnVariable))
        return;
    // As in the success path, sp_executesql reports the error's own number, so an error 547 gives
    // 547; every other procedure reports 1.
    setReturnStatus(s, name.compare(u"sp_executesql", Qt::CaseInsensitive) == 0 ? error : 1);
}

// ---- procedures that share a body

void EngineSession::spGrantdbaccess(const ExecStatement& s, dbclient::BatchResult& out)
{
    // sp_grantdbaccess and sp_adduser share grantDbAccess and differ only in its last flag, false
    // here and true in spAdduser.
    grantDbAccess(s, out, false);
}

void EngineSession::spAdduser(const ExecStatement& s, dbclient::BatchResult& out)
{
    // Same body as sp_grantdbaccess, with the last flag true.
    grantDbAccess(s, out, true);
}

void EngineSession::spBindrule(const ExecStatement& s, dbclient::BatchResult& out)
{
    // The four binding procedures share spBind. The first flag is true for both rule procedures
    // and false for both default procedures. The second flag is true for the two binding calls and
    // false for the two unbinding calls.
    spBind(s, out, true, true);
}

void EngineSession::spUnbindrule(const ExecStatement& s, dbclient::BatchResult& out)
{
    // Rule pair, second flag false.
    spBind(s, out, true, false);
}

void EngineSession::spBindefault(const ExecStatement& s, dbclient::BatchResult& out)
{
    // Default pair, second flag true.
    spBind(s, out, false, true);
}

void EngineSession::spUnbindefault(const ExecStatement& s, dbclient::BatchResult& out)
{
    // Default pair, second flag false.
    spBind(s, out, false, false);
}

// ---- what the bodies share

QVariant EngineSession::procArgument(const ExecStatement& s, int position, const char* name)
{
    // An unnamed argument matches when its index equals position; a named one matches only by
    // name, ignoring case. Named arguments still take up an index, so in EXEC p 'a', @x = 'b', 'c'
    // the 'c' is found at position 2. The first match wins, and a later duplicate is never read.
    for (std::size_t i = 0; i < s.args.size(); ++i) {
        const ExecArg& a = s.args[i];
        // Comparison uses QLatin1String, so the name passed in is expected to be Latin-1 text.
        const bool match = a.parameter.isEmpty() ? static_cast<int>(i) == position
                                                 : a.parameter.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
        // The expression is evaluated at the moment of lookup, on every call. An argument given
        // without a value yields a null QVariant, like an absent one.
        if (match)
            return a.value ? evaluate(*a.value) : QVariant();
    }
    // A missing argument gives an invalid QVariant, which isNull and argumentText treat as NULL.
    return {};
}

// Takes the columns and rows by value, so callers can move them in and this function can move them
// on.
void EngineSession::rows(dbclient::BatchResult& out, std::vector<dbclient::Column> columns,
                         std::vector<QVariantList> data)
{
    // Inside INSERT ... EXEC the rows are the statement's, as a user procedure's are.
    if (captureResult(columns, data))
        return;
    // The count is read before data is moved into the recordset, since the vector is empty
    // afterwards.
    const qint64 n = static_cast<qint64>(data.size());
    // One Rows item per call; the row count follows it as a separate step.
    dbclient::ResultItem item;
    item.kind = dbclient::ResultItem::Kind::Rows;
    item.rows = dbclient::Recordset(std::move(columns), std::move(data));
    // Goes through deliver, the same route as other results of the session.
    deliver(out, std::move(item));
    // The row count is reported only for delivered rows; when captureResult takes them, neither
    // the item nor the count reaches out.
    rowCount(out, n);
}

// An informational message is a SqlError with number 0 and severity 0 at the line of the statement
// now running, m_line. It goes through message, the same route as other messages.
void EngineSession::info(dbclient::BatchResult& out, const QString& text)
{
    message(out, SqlError(0, 0, m_line, text));
}

} // namespace dbserver
